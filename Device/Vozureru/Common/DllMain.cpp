#include <windows.h>

#include "DuviFramework/ObjectBase/EarlyGlobal.h"
#include "Vozureru/Common/Library.h"

#if defined(__MINGW32__) && defined(__GLIBCXX__)
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

// The DLL's own copy of the C++ run-time sets memory aside for exceptions at each load, and would
// never give it back.
struct ExceptionReserve {
    ~ExceptionReserve() { __gnu_cxx::__freeres(); }
};

DUVI_EARLY_GLOBAL const ExceptionReserve gExceptionReserve;

}  // namespace
#endif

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
