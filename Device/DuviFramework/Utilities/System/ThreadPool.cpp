#include "DuviFramework/Utilities/System/ThreadPool.h"

#include <algorithm>
#include <utility>

#include "DuviFramework/ObjectBase/EarlyGlobal.h"
#include "DuviFramework/ObjectBase/Exception.h"
#include "DuviFramework/ObjectBase/TypeName.h"
#include "DuviFramework/Utilities/Storage/ReuseAllocator.h"
#include "DuviFramework/Utilities/System/Loader.h"

// A threader that ends a job takes the next from the queue itself, which costs no thread switch.
// Once it has found the queue empty it is on its way to idle, and for a moment neither looks again
// nor accepts a trigger. For a job queued in that moment, the queue threader waits and wakes it.

namespace Duvi {
namespace {

DUVI_EARLY_GLOBAL ReuseAllocator<LThreadPool::LWorkerParams, 1> gJobPool(true);

u32 CheckThreadCount(u32 count) {
    if (count > EventPool::kMaxCount) {
        Exception<std::out_of_range>::Throw(
            {GetMethodName(typeid(LThreadPool), "TThreadPool"), "Utilities\\System\\ThreadPool", 1},
            "more than 64 threads");
    }
    return count;
}

}  // namespace

template <class T>
class TThreadPool<T>::Threader : public T {
public:
    Threader(TThreadPool& pool, u32 index) : mPool(pool), mIndex(index) {}
    ~Threader() override { this->Stop(); }

    // It will look at the queue before it goes idle. Guarded by the pool's mutex.
    bool serving = false;

private:
    using Job = typename T::Job;

    std::optional<Job> TakeNextJob() override {
        const RCPtr<LWorkerParams> next = mPool.Dequeue(*this);
        if (!next)
            return std::nullopt;
        return Job{next->pool.Take(), next->worker.Take(), next->param.Take(), next->priority};
    }

    // A done event would cost every job two kernel calls, and hardly any job has a queue run.
    void OnIdle() override { mPool.WakeQueueRun(mIndex); }

    TThreadPool& mPool;
    const u32 mIndex;
};

template <class T>
void* TThreadPool<T>::LWorkerParams::operator new(std::size_t size) {
    return gJobPool.Allocate(size);
}

template <class T>
void TThreadPool<T>::LWorkerParams::operator delete(void* block) {
    gJobPool.Free(block);
}

template <class T>
TThreadPool<T>::TThreadPool(u32 threadCount, i32 queueThreaderPriority, const WideString& name)
    : mName(name),
      mQueueThreaderPriority(queueThreaderPriority),
      mEventPool(CheckThreadCount(threadCount)),
      mAccepting(threadCount > 0) {
    for (u32 i = 0; i < threadCount; ++i)
        mThreaders.push_back(std::make_unique<Threader>(*this, i));
    mQueueIdle->Set();
}

template <class T>
TThreadPool<T>::~TThreadPool() {
    Stop();
}

template <class T>
WideString TThreadPool<T>::ToString() const {
    return mName.IsEmpty() ? WideString(L"Unnamed ThreadPool") : mName;
}

template <class T>
void TThreadPool<T>::Trigger(const RCPtr<LThreadWorker>& worker,
                             const RCPtr<LRefCountedObject>& param, i32 priority) {
    const Mutex::ScopedLock lock(&mMutex);
    if (!mAccepting || TriggerIdleThreader(worker, param, priority) >= 0)
        return;
    const RCPtr<LWorkerParams> job = MakeRC<LWorkerParams>();
    job->pool = RCPtr<LRefCountedObject>(this);
    job->worker = worker;
    job->param = param;
    job->priority = priority;
    Enqueue(job);
    if (!mQueueRunning && NeedsQueueRun())
        StartQueueRun();
}

template <class T>
i32 TThreadPool<T>::TriggerIdleThreader(const RCPtr<LThreadWorker>& worker,
                                        const RCPtr<LRefCountedObject>& param, i32 priority) {
    const Mutex::ScopedLock lock(&mMutex);
    if (!mAccepting || (mThreaders.size() == 1 && mQueue.GetCount() > 0))
        return -1;
    for (u32 i = 0; i < mThreaders.size(); ++i) {
        if (TriggerThreader(i, worker, param, priority))
            return static_cast<i32>(i);
    }
    return -1;
}

template <class T>
void TThreadPool<T>::Stop() {
    if (IsProcessExiting())
        return;
    // Released last: they may hold the last references to the pool.
    std::vector<RCPtr<LWorkerParams>> dropped;
    {
        const Mutex::ScopedLock lock(&mMutex);
        mAccepting = false;
        dropped.assign(mQueue.begin(), mQueue.end());
        mQueue.RemoveAll();
        WakeQueueRun(0);
    }
    mQueueThreader.RequestStop();
    for (const auto& threader : mThreaders)
        threader->RequestStop();

    // Two jobs that both stop the pool would wait for each other.
    if (IsOwnThread())
        return;
    mQueueThreader.Stop();
    for (const auto& threader : mThreaders)
        threader->Stop();
}

template <class T>
u32 TThreadPool<T>::Run(const RCPtr<LRefCountedObject>&) {
    for (;;) {
        const bool woken = mEventPool.Wait(INFINITE) >= 0;
        const Mutex::ScopedLock lock(&mMutex);
        // Triggered without a job, a threader goes straight to the queue.
        for (u32 i = 0; i < mThreaders.size() && mQueue.GetCount() > 0; ++i)
            TriggerThreader(i, nullptr, nullptr, mQueue.At(mQueue.GetCount() - 1)->priority);
        if (!woken || !NeedsQueueRun()) {
            mQueueRunning = false;
            return 0;
        }
    }
}

template <class T>
void TThreadPool<T>::Enqueue(const RCPtr<LWorkerParams>& job) {
    const auto runsLater = [&](const auto& other) { return other->priority < job->priority; };
    const auto place = std::partition_point(mQueue.begin(), mQueue.end(), runsLater);
    mQueue.InsertItem(static_cast<u32>(place - mQueue.begin()), job);
}

template <class T>
auto TThreadPool<T>::Dequeue(Threader& taker) -> RCPtr<LWorkerParams> {
    const Mutex::ScopedLock lock(&mMutex);
    RCPtr<LWorkerParams> job;
    mQueue.RemoveLastItem(job);
    taker.serving = job != nullptr;
    return job;
}

template <class T>
void TThreadPool<T>::WakeQueueRun(u32 index) {
    const Mutex::ScopedLock lock(&mMutex);
    if (mQueueRunning)
        mEventPool.GetEvent(index)->Set();
}

template <class T>
bool TThreadPool<T>::TriggerThreader(u32 index, const RCPtr<LThreadWorker>& worker,
                                     const RCPtr<LRefCountedObject>& param, i32 priority) {
    Threader& threader = *mThreaders[index];
    if (threader.Trigger(worker, param, priority) < 0)
        return false;
    threader.serving = true;
    return true;
}

template <class T>
bool TThreadPool<T>::NeedsQueueRun() const {
    const auto isServing = [](const auto& threader) { return threader->serving; };
    return mQueue.GetCount() > 0 && !std::ranges::all_of(mThreaders, isServing);
}

template <class T>
void TThreadPool<T>::StartQueueRun() {
    // The previous run has left the mutex for good, so this wait is short.
    mQueueIdle->Wait(INFINITE);
    const RCPtr<LThreadWorker> self(static_cast<LThreadWorker*>(this));
    mQueueRunning = mQueueThreader.Trigger(self, nullptr, mQueueIdle, mQueueThreaderPriority) >= 0;
    if (!mQueueRunning)
        mQueueIdle->Set();
}

template <class T>
bool TThreadPool<T>::IsOwnThread() const {
    const auto isCurrent = [](const auto& threader) { return threader->IsCurrent(); };
    return mQueueThreader.IsCurrent() || std::ranges::any_of(mThreaders, isCurrent);
}

template class TThreadPool<RetriggerableThreader>;

}  // namespace Duvi
