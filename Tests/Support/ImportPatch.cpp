/*
 * Finds the slot through which a loaded module calls an imported function, and puts another
 * address there. FindImportSlot gives the slot that WriteImport takes; calls made through it then
 * go to the new address.
 */
#include "Support/ImportPatch.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace Support {
namespace {

// The tables hold offsets from the module's base, which this turns into pointers.
template <class T>
T* InModule(HMODULE module, ULONG_PTR offset) {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(module) + offset);
}

}  // namespace

// A null module means the program itself. Libraries aren't told apart: the first import of that
// name wins.
void** FindImportSlot(const char* function, HMODULE module) {
    if (!module)
        module = GetModuleHandleW(nullptr);
    const auto& header =
        InModule<IMAGE_NT_HEADERS>(module, InModule<IMAGE_DOS_HEADER>(module, 0)->e_lfanew)
            ->OptionalHeader;
    const DWORD imports = header.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (auto* library = InModule<IMAGE_IMPORT_DESCRIPTOR>(module, imports); library->Name;
         ++library) {
        // The names stay as they were linked, while the slots are filled in by the loader.
        auto* name = InModule<IMAGE_THUNK_DATA>(module, library->OriginalFirstThunk);
        auto* slot = InModule<IMAGE_THUNK_DATA>(module, library->FirstThunk);
        // The two arrays run in step, so the name at index 3 belongs to the slot at index 3.
        for (; name->u1.AddressOfData; ++name, ++slot) {
            // An import by ordinal has no name to follow, so it must be ruled out first.
            if (!IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal) &&
                std::strcmp(InModule<IMAGE_IMPORT_BY_NAME>(module, name->u1.AddressOfData)->Name,
                            function) == 0) {
                return reinterpret_cast<void**>(&slot->u1.Function);
            }
        }
    }
    throw std::runtime_error(std::string("the module doesn't import ") + function);
}

// The old address isn't returned; a caller who wants to restore it must read the slot beforehand.
void WriteImport(void** slot, void* address) {
    DWORD protection;
    if (!VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection))
        throw std::runtime_error("the import table can't be written");
    InterlockedExchangePointer(slot, address);
    VirtualProtect(slot, sizeof(*slot), protection, &protection);
}

}  // namespace Support
