#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "DuviFramework/Utilities/Storage/RCPtrArray.h"
#include "DuviFramework/Utilities/System/EventPool.h"
#include "DuviFramework/Utilities/System/RetriggerableThreader.h"

namespace Duvi {

/// Shares a few threads among any number of jobs. Only when all are busy does a job queue up:
/// higher priorities first, equal ones in the order they came. With a single thread, that order
/// also holds for a job that arrives just as the thread falls idle.
///
/// Safe to use from any thread, its own included; no job runs or is released under its lock. A job
/// that was queued holds the pool until it has run, so the pool may be destroyed on one of its own
/// threads. To know that no job is running, as before an unload, call Stop.
template <class T>
class TThreadPool : public virtual LRefCountedObject, private LThreadWorker {
public:
    /// An entry of the queue.
    struct LWorkerParams : LRefCountedObject {
        static void* operator new(std::size_t size);
        static void operator delete(void* block);

        RCPtr<LRefCountedObject> pool;
        RCPtr<LThreadWorker> worker;
        RCPtr<LRefCountedObject> param;
        i32 priority = Thread::kPriorityNormal;
    };

    /// No thread runs before its first job. Throws the out-of-range error for more than 64.
    TThreadPool(u32 threadCount, i32 queueThreaderPriority, const WideString& name = {});
    ~TThreadPool() override;

    /// The name, or "Unnamed ThreadPool".
    WideString ToString() const override;

    /// Submits a job, to be run at that thread priority. A pool that is stopped or has no threads
    /// drops it.
    void Trigger(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& param,
                 i32 priority);

    /// Like Trigger, but never queues. Returns the index of the threader that took the job, which
    /// is the lowest free one, or -1.
    i32 TriggerIdleThreader(const RCPtr<LThreadWorker>& worker,
                            const RCPtr<LRefCountedObject>& param, i32 priority);

    /// Releases the jobs that haven't begun, and takes no more. Waits for each running one for
    /// Thread::kJoinLimitMs at most; called from a job of this pool, it waits for none. A job that
    /// outlasts its wait isn't waited for again, and the pool's destruction terminates its thread.
    /// It works under the loader lock, and does nothing at process exit, when the threads are gone.
    void Stop();

private:
    class Threader;

    u32 Run(const RCPtr<LRefCountedObject>& param) override;

    void Enqueue(const RCPtr<LWorkerParams>& job);
    RCPtr<LWorkerParams> Dequeue(Threader& taker);
    void WakeQueueRun(u32 index);
    bool TriggerThreader(u32 index, const RCPtr<LThreadWorker>& worker,
                         const RCPtr<LRefCountedObject>& param, i32 priority);
    bool NeedsQueueRun() const;
    void StartQueueRun();
    bool IsOwnThread() const;

    const WideString mName;
    const i32 mQueueThreaderPriority;
    // Event i tells a queue run that threader i has gone idle.
    EventPool mEventPool;
    const RCPtr<LEvent> mQueueIdle = MakeRC<LEvent>();

    // Guards the three members below it, and every trigger of a threader.
    Mutex mMutex;
    bool mAccepting;
    bool mQueueRunning = false;
    // Sorted by priority. The last one runs next.
    RCPtrArray<LWorkerParams, 16, 16> mQueue;

    std::vector<std::unique_ptr<Threader>> mThreaders;
    T mQueueThreader{L"LThreadPool::mQueueThreader"};
};

extern template class TThreadPool<RetriggerableThreader>;

using LThreadPool = TThreadPool<RetriggerableThreader>;

}  // namespace Duvi
