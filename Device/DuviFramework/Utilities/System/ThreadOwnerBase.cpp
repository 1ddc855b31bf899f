#include "DuviFramework/Utilities/System/ThreadOwnerBase.h"

namespace Duvi {

ThreadOwnerBase::ThreadOwnerBase() : mThread(&RunThread, this) {}

ThreadOwnerBase::~ThreadOwnerBase() {
    // The derived object is gone, and with it the Run that a thread beginning now would call.
    mThread.Cancel();
    StopThread();
}

void ThreadOwnerBase::StartThread(i32 priority) {
    mThread.SetPriority(priority);
    mState = State::kRunning;
    mThread.Start();
}

void ThreadOwnerBase::RequestStop() {
    State expected = State::kRunning;
    if (mState.compare_exchange_strong(expected, State::kStopRequested))
        NotifyStop();
}

void ThreadOwnerBase::StopThread() {
    RequestStop();
    if (mState == State::kStopRequested && mThread.JoinAfterStop())
        mState = State::kStopped;
}

u32 __stdcall ThreadOwnerBase::RunThread(void* owner) {
    auto& self = *static_cast<ThreadOwnerBase*>(owner);
    self.OnThreadStart();
    return self.Run();
}

}  // namespace Duvi
