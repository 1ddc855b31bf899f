#pragma once

#include <atomic>

#include "DuviFramework/Utilities/System/Thread.h"

namespace Duvi {

/// The base of a class that runs its own Run on a thread of its own. The derived constructor ends
/// with StartThread, and the derived destructor begins with StopThread.
class ThreadOwnerBase {
public:
    virtual ~ThreadOwnerBase();

protected:
    ThreadOwnerBase();

    /// Called on the thread, before Run.
    virtual void OnThreadStart() {}

    /// Returns the thread's exit code, and does so soon after IsRunning has turned false.
    virtual u32 Run() = 0;

    /// Wakes Run. Called once, when IsRunning has turned false.
    virtual void NotifyStop() {}

    void StartThread(i32 priority);
    void RequestStop();

    /// Requests the stop and joins for Thread::kJoinLimitMs at most, unless called on the thread.
    void StopThread();

    /// From StartThread until a stop is requested.
    bool IsRunning() const { return mState == State::kRunning; }

    const Thread& GetThread() const { return mThread; }

private:
    enum class State : i32 { kNotStarted = -1, kRunning = 0, kStopRequested = 1, kStopped = 2 };

    static u32 __stdcall RunThread(void* owner);

    std::atomic<State> mState = State::kNotStarted;
    Thread mThread;
};

}  // namespace Duvi
