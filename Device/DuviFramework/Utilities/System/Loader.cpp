#include "DuviFramework/Utilities/System/Loader.h"

#include <winternl.h>

#include <cstddef>
#include <cstring>

#include "DuviFramework/ObjectBase/EarlyGlobal.h"

namespace Duvi {
namespace {

// Where the process block points at the loader lock, in every version of Windows NT.
constexpr std::size_t kLoaderLockOffset = sizeof(void*) == 4 ? 0xA0 : 0x110;

// Looked up at load, since a look-up may itself wait for the loader lock.
struct ShutdownQuery {
    using Function = BOOLEAN(NTAPI*)();

    const Function function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
};

DUVI_EARLY_GLOBAL ShutdownQuery gShutdownQuery;

const std::byte* GetProcessBlock() {
    // NtCurrentTeb reads at a small offset of a segment, which GCC takes for a null pointer.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
    return reinterpret_cast<const std::byte*>(NtCurrentTeb()->ProcessEnvironmentBlock);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

}  // namespace

bool HoldsLoaderLock() {
    const volatile CRITICAL_SECTION* lock = nullptr;
    std::memcpy(&lock, GetProcessBlock() + kLoaderLockOffset, sizeof(lock));
    return HandleToULong(lock->OwningThread) == GetCurrentThreadId();
}

bool IsProcessExiting() {
    return gShutdownQuery.function && gShutdownQuery.function();
}

HMODULE AddModuleReference() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<const wchar_t*>(&gShutdownQuery), &module);
    return module;
}

}  // namespace Duvi
