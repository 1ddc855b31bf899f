#pragma once

#include <windows.h>

namespace Support {

/// The entry of this program's import table through which its own code calls `function`. The code
/// of the libraries that it loads calls through theirs. Throws when the program doesn't import it.
void** FindImportSlot(const char* function);

/// Stores `address` in the slot.
void WriteImport(void** slot, void* address);

/// Sends this program's calls of an imported function to `Replacement` while the object lives. A
/// call made as it is installed or removed goes to one or the other.
template <class Function, Function* Replacement>
class ImportPatch {
public:
    explicit ImportPatch(const char* function) : mSlot(FindImportSlot(function)) {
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
