#include <windows.h>

#include "Vozureru/Common/Library.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        gModuleHandle = module;
        InitializeDeviceManagerGlobal();
    } else if (reason == DLL_PROCESS_DETACH) {
        const bool processIsEnding = reserved != nullptr;
        if (processIsEnding)
            AbandonDeviceManagerGlobal();
        else
            DestroyDeviceManagerGlobal();
    }
    return TRUE;
}
