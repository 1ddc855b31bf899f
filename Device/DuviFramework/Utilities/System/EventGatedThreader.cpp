#include "DuviFramework/Utilities/System/EventGatedThreader.h"

namespace Duvi {

LEventGatedThreader::LEventGatedThreader(const RCPtr<LEvent>& gate,
                                         const RCPtr<LThreadWorker>& worker, i32 priority,
                                         u32 timeoutMs)
    : mGate(gate), mWorker(worker), mTimeoutMs(timeoutMs), mThread(&RunLoop, this) {
    mThread.SetPriority(priority);
    mThread.SetPriorityBoost(false);
    mThread.Start();
}

LEventGatedThreader::~LEventGatedThreader() {
    Stop();
}

void LEventGatedThreader::Stop() {
    mStop = true;
    mGate->Set();
    mThread.JoinAfterStop();
    mWorker = nullptr;
}

u32 __stdcall LEventGatedThreader::RunLoop(void* owner) {
    auto& self = *static_cast<LEventGatedThreader*>(owner);
    const bool& destroyed = self.mThread.GetDestroyedFlag();
    // The thread's own reference keeps a worker alive that stops its threader.
    const RCPtr<LThreadWorker> worker = self.mWorker;
    if (!worker)
        return 0;
    worker->OnThreadStart();
    while (!destroyed && !self.mStop) {
        self.mGate->Wait(self.mTimeoutMs);
        if (!self.mStop)
            worker->Run(nullptr);
    }
    worker->OnThreadEnd();
    return 0;
}

}  // namespace Duvi
