#pragma once

#include <windows.h>

#include <atomic>

#include "DuviFramework/Utilities/System/Thread.h"
#include "Support/ImportPatch.h"

namespace Support {

/// Threads are joined through WaitForMultipleObjects. While this object lives, a wait of
/// Thread::kJoinLimitMs in this program lasts kLimitMs instead, and is counted when it runs out.
class ShortJoinLimit {
public:
    static constexpr DWORD kLimitMs = 2000;

    ShortJoinLimit() { gExpired = 0; }

    static int GetExpiredCount() { return gExpired; }

private:
    static DWORD WINAPI Wait(DWORD count, const HANDLE* handles, BOOL all, DWORD timeoutMs) {
        const auto wait = Patch::Original();
        if (timeoutMs != Duvi::Thread::kJoinLimitMs)
            return wait(count, handles, all, timeoutMs);
        const DWORD result = wait(count, handles, all, kLimitMs);
        if (result == WAIT_TIMEOUT)
            ++gExpired;
        return result;
    }

    using Patch = ImportPatch<decltype(WaitForMultipleObjects), Wait>;

    static inline std::atomic<int> gExpired = 0;
    const Patch mPatch{"WaitForMultipleObjects"};
};

}  // namespace Support
