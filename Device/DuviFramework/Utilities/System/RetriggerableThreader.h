#pragma once

#include <atomic>
#include <optional>

#include "DuviFramework/Utilities/Storage/StringT.h"
#include "DuviFramework/Utilities/System/Event.h"
#include "DuviFramework/Utilities/System/Thread.h"
#include "DuviFramework/Utilities/System/ThreadWorker.h"

namespace Duvi {

/// A reusable thread with room for a single job. It has no queue: while busy, it refuses more.
///
/// Callers serialise their triggers, and don't trigger while they stop it; all else is safe from
/// any thread. A job may stop or destroy its threader, also by being its last owner. Like a
/// Thread, it may be stopped and destroyed while the library unloads or the process exits.
class RetriggerableThreader : public IStringable {
public:
    RetriggerableThreader() : RetriggerableThreader(WideString()) {}
    explicit RetriggerableThreader(const WideString& name);

    /// Stops. A derived class that overrides a hook calls Stop in its own destructor.
    virtual ~RetriggerableThreader();

    WideString ToString() const override { return mName; }

    /// Has the thread run `target` at that thread priority, and then release it and `param`.
    /// Returns 0, or E_FAIL when the threader is busy or stopped or has no thread.
    i32 Trigger(const RCPtr<LThreadWorker>& target, const RCPtr<LRefCountedObject>& param,
                i32 priority);

    /// Also resets `done`, and sets it once the threader is no longer busy.
    i32 Trigger(const RCPtr<LThreadWorker>& target, const RCPtr<LRefCountedObject>& param,
                const RCPtr<LEvent>& done, i32 priority);

    /// True while it holds a job, unless its thread has died.
    bool IsBusy() const { return mBusy && !mThread.IsFinished(); }

    /// True inside a job of this threader, and while the job is being released.
    bool IsCurrent() const { return mThread.IsCurrent(); }

    /// What the last job's Run returned.
    u32 GetResult() const { return mResult; }

    /// Refuses all further triggers. A job that hasn't begun is released without being run.
    void RequestStop();

    /// Also waits for a running job, for Thread::kJoinLimitMs at most, unless called from it.
    void Stop();

protected:
    struct Job {
        // These are released from last to first.
        RCPtr<LRefCountedObject> owner;
        RCPtr<LThreadWorker> worker;
        RCPtr<LRefCountedObject> param;
        i32 priority = Thread::kPriorityNormal;
    };

    /// Called on the thread, before its first job and after its last.
    virtual void OnThreadStart() {}
    virtual void OnThreadEnd() {}

    /// Called on the thread after each job. The threader stays busy for a job that this returns.
    virtual std::optional<Job> TakeNextJob() { return std::nullopt; }

    /// Called on the thread each time that the threader has ceased to be busy.
    virtual void OnIdle() {}

private:
    static u32 __stdcall RunLoop(void* owner);

    bool ServeTrigger();
    Job TakeTriggeredJob();
    void SetPriority(i32 priority);

    // Raising it hands the job to the thread, and lowering it hands the threader back.
    std::atomic<bool> mBusy = false;
    std::atomic<bool> mQuit = false;
    bool mStarted = false;
    i32 mPriority = Thread::kPriorityNormal;
    Event mGo{true};
    AtomicRCPtr<LEvent> mDone;
    AtomicRCPtr<LThreadWorker> mTarget;
    AtomicRCPtr<LRefCountedObject> mParam;
    std::atomic<u32> mResult = 0;
    const WideString mName;
    // Last, so that the thread has ended before anything that it uses is destroyed.
    Thread mThread;
};

}  // namespace Duvi
