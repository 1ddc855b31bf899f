#include "Support/ThreadTrap.h"

#include "Support/Threads.h"

namespace Support {

void ThreadTrap::Enter() {
    const HANDLE process = GetCurrentProcess();
    DuplicateHandle(process, GetCurrentThread(), process, mThread.Put(), 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    mEntered.Set();
    for (;;)
        Sleep(INFINITE);
}

bool ThreadTrap::AwaitEntry() {
    return mEntered.Wait(kWaitLimitMs) == WAIT_OBJECT_0;
}

DWORD ThreadTrap::TakeExitCode() {
    DWORD code = 0;
    GetExitCodeThread(mThread.Get(), &code);
    mThread.Reset();
    return code;
}

}  // namespace Support
