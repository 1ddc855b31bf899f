#pragma once

#include <windows.h>

namespace Support {

/// The entry of the import table of `module` (this program when null) through which the module's
/// own code calls `function`. Every module calls through its own table. Throws when the module
/// doesn't import the function.
void** FindImportSlot(const char* function, HMODULE module = nullptr);

/// Stores `address` in the slot.
void WriteImport(void** slot, void* address);

/// Sends the calls that a module (this program when null) makes of an imported function to
/// `Replacement` while the object lives. The module must stay loaded until then. A call made as it
/// is installed or removed goes to one or the other.
template <class Function, Function* Replacement>
class ImportPatch {
public:
    explicit ImportPatch(const char* function, HMODULE module = nullptr)
        : mSlot(FindImportSlot(function, module)) {
        // Known before the first call can come.
        sOriginal = reinterpret_cast<Function*>(*mSlot);
        WriteImport(mSlot, reinterpret_cast<void*>(Replacement));
    }

    ~ImportPatch() { WriteImport(mSlot, reinterpret_cast<void*>(sOriginal)); }

    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    /// The function as the system gave it, through which `Replacement` passes calls on.
    static Function* Original() { return sOriginal; }

private:
    static inline Function* sOriginal = nullptr;
    void** const mSlot;
};

}  // namespace Support
