#pragma once

#include <atomic>

#include "DuviFramework/Utilities/System/Event.h"
#include "DuviFramework/Utilities/System/Thread.h"
#include "DuviFramework/Utilities/System/ThreadWorker.h"

namespace Duvi {

/// Drives a periodic worker: a pass, with a null parameter, comes `timeoutMs` after the last, or
/// sooner when `gate` is set. The worker may stop or destroy its threader. Like a Thread, it may be
/// stopped and destroyed while the library unloads or the process exits.
class LEventGatedThreader : public virtual LRefCountedObject {
public:
    /// Starts the thread. `gate` must not be null.
    LEventGatedThreader(const RCPtr<LEvent>& gate, const RCPtr<LThreadWorker>& worker, i32 priority,
                        u32 timeoutMs = INFINITE);
    ~LEventGatedThreader() override;

    /// Ends the loop and releases the worker. Waits for a pass in progress, for
    /// Thread::kJoinLimitMs at most, unless called from it. Safe from any thread, and repeatedly.
    void Stop();

    /// True inside the worker.
    bool IsCurrent() const { return mThread.IsCurrent(); }

private:
    static u32 __stdcall RunLoop(void* owner);

    const RCPtr<LEvent> mGate;
    AtomicRCPtr<LThreadWorker> mWorker;
    const u32 mTimeoutMs;
    std::atomic<bool> mStop = false;
    // Last, so that the thread has ended before anything that it uses is destroyed.
    Thread mThread;
};

}  // namespace Duvi
