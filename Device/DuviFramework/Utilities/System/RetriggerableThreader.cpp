#include "DuviFramework/Utilities/System/RetriggerableThreader.h"

namespace Duvi {

RetriggerableThreader::RetriggerableThreader(const WideString& name)
    : mName(name), mThread(&RunLoop, this) {
    mThread.SetPriorityBoost(false);
}

RetriggerableThreader::~RetriggerableThreader() {
    Stop();
}

i32 RetriggerableThreader::Trigger(const RCPtr<LThreadWorker>& target,
                                   const RCPtr<LRefCountedObject>& param, i32 priority) {
    return Trigger(target, param, nullptr, priority);
}

i32 RetriggerableThreader::Trigger(const RCPtr<LThreadWorker>& target,
                                   const RCPtr<LRefCountedObject>& param, const RCPtr<LEvent>& done,
                                   i32 priority) {
    if (mQuit || mBusy)
        return E_FAIL;
    if (!mStarted) {
        if (!mGo.GetHandle() || !mThread.Start())
            return E_FAIL;
        mStarted = true;
    }
    SetPriority(priority);
    mTarget = target;
    mParam = param;
    mDone = done;
    if (done)
        done->Reset();
    mBusy = true;
    return mGo.Set() ? 0 : E_FAIL;
}

void RetriggerableThreader::RequestStop() {
    if (!mQuit.exchange(true))
        mGo.Set();
}

void RetriggerableThreader::Stop() {
    RequestStop();
    if (!mThread.Cancel()) {
        mThread.JoinAfterStop();
        return;
    }
    // No thread will come to release a job that was handed over already.
    const RCPtr<LEvent> done = mDone.Take();
    const Job job = TakeTriggeredJob();
    mBusy = false;
    if (done)
        done->Set();
}

u32 __stdcall RetriggerableThreader::RunLoop(void* owner) {
    auto& self = *static_cast<RetriggerableThreader*>(owner);
    self.OnThreadStart();
    for (bool quit = false; !quit;) {
        self.mGo.Wait(INFINITE);
        // Read first, so that the last pass sees every trigger that came before the stop.
        quit = self.mQuit;
        if (self.mBusy && !self.ServeTrigger())
            return 0;
    }
    self.OnThreadEnd();
    return 0;
}

// Returns false when a job, or its release, has destroyed the threader.
bool RetriggerableThreader::ServeTrigger() {
    const bool& destroyed = mThread.GetDestroyedFlag();
    const RCPtr<LEvent> done = mDone.Take();
    for (std::optional<Job> job = TakeTriggeredJob(); job; job = TakeNextJob()) {
        if (job->worker && !mQuit) {
            SetPriority(job->priority);
            const u32 result = job->worker->Run(job->param);
            if (!destroyed)
                mResult = result;
        }
        job.reset();
        if (destroyed || mQuit)
            break;
    }
    if (!destroyed) {
        mBusy = false;
        OnIdle();
    }
    if (done)
        done->Set();
    return !destroyed;
}

RetriggerableThreader::Job RetriggerableThreader::TakeTriggeredJob() {
    return {nullptr, mTarget.Take(), mParam.Take(), mPriority};
}

void RetriggerableThreader::SetPriority(i32 priority) {
    // It rarely changes, and the call would be a good part of the cost of a job.
    if (priority != mPriority && mThread.SetPriority(priority))
        mPriority = priority;
}

}  // namespace Duvi
