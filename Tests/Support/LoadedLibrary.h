#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "Vozureru/Common/Vozureru.h"

namespace Support {

/// The built DLL, loaded as a host would load it, for as long as the object lives.
class LoadedLibrary {
    struct ModuleTraits {
        using Type = HMODULE;
        static HMODULE Invalid() { return nullptr; }
        static void Close(HMODULE module) { FreeLibrary(module); }
    };

    template <class Function>
    Function* Import(const char* name) const {
        const FARPROC address = GetProcAddress(mModule.Get(), name);
        if (!address)
            throw std::runtime_error(std::string("can't import ") + name);
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(address));
    }

    // Ahead of the functions, which are looked up in it.
    const Duvi::UniqueResource<ModuleTraits> mModule{LoadLibraryW(kFileName)};

public:
    static constexpr wchar_t kFileName[] = L"Vozureru.dll";

    HMODULE GetModule() const { return mModule.Get(); }

    /// What lies `offset` bytes into the loaded image.
    template <class T>
    const T* At(DWORD offset) const {
        return reinterpret_cast<const T*>(reinterpret_cast<const char*>(GetModule()) + offset);
    }

    const IMAGE_OPTIONAL_HEADER& GetHeader() const {
        return At<IMAGE_NT_HEADERS>(At<IMAGE_DOS_HEADER>(0)->e_lfanew)->OptionalHeader;
    }

    /// Keeps the libraries that the DLL imports loaded for good. Loading them again each time costs
    /// far more than the DLL itself, and what they leave behind isn't the DLL's doing.
    void PinImports() const {
        const DWORD imports =
            GetHeader().DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
        for (auto* library = At<IMAGE_IMPORT_DESCRIPTOR>(imports); library->Name; ++library) {
            const char* const name = At<char>(library->Name);
            if (HMODULE pinned; !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &pinned))
                throw std::runtime_error(std::string("can't pin ") + name);
        }
    }

#define IMPORT(name) \
    decltype(ZEVE_##name)* const name = Import<decltype(ZEVE_##name)>("ZEVE_" #name)
    IMPORT(ConnectDevice);
    IMPORT(DisconnectDevice);
    IMPORT(FindDevices);
    IMPORT(FindRemoteDevices);
    IMPORT(GetDeviceInfo);
    IMPORT(GetLocalIPAddresses);
    IMPORT(GetLocalNetworkDeviceInfo);
    IMPORT(GetLocalNetworkDevices);
    IMPORT(GetParamRanges);
    IMPORT(GetParamValue);
    IMPORT(GetParamValues);
    IMPORT(IsDeviceConnected);
    IMPORT(ReleaseAll);
    IMPORT(RequestParamRanges);
    IMPORT(RequestParamValues);
    IMPORT(SetParamValue);
    IMPORT(SetParamValues);
#undef IMPORT
};

}  // namespace Support
