#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "DuviFramework/Utilities/System/EventGatedThreader.h"
#include "DuviFramework/Utilities/System/RetriggerableThreader.h"
#include "DuviFramework/Utilities/System/TestJobs.h"
#include "DuviFramework/Utilities/System/ThreadOwnerBase.h"
#include "DuviFramework/Utilities/System/ThreadWorkerProxy.h"
#include "Support/ShortJoinLimit.h"

namespace Duvi {
namespace {

struct Target : virtual LRefCountedObject {
    int Serve(const RCPtr<LRefCountedObject>& param) {
        lastParam = param.Get();
        if (action)
            action();
        return 1;
    }

    LRefCountedObject* lastParam = nullptr;
    TestJob::Action action;
};

TEST(RetriggerableThreader, RunsOneJobAtATimeOnOneThread) {
    Checkpoint checkpoint;
    DWORD firstThread = 0;
    RetriggerableThreader threader(L"reader");
    EXPECT_EQ(threader.ToString(), L"reader");
    const auto done = MakeRC<LEvent>();
    done->Set();

    const auto first = [&] {
        firstThread = GetCurrentThreadId();
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 1);
        checkpoint.Pass();
    };
    ASSERT_EQ(threader.Trigger(MakeJob(first), nullptr, done, 1), 0);
    ASSERT_TRUE(Await(checkpoint.reached));
    EXPECT_TRUE(threader.IsBusy());
    EXPECT_EQ(threader.Trigger(MakeJob([] { FAIL(); }), nullptr, 0), E_FAIL);
    EXPECT_EQ(done->Wait(0), WAIT_TIMEOUT);

    checkpoint.open.Set();
    ASSERT_EQ(done->Wait(kPromptMs), WAIT_OBJECT_0);
    EXPECT_FALSE(threader.IsBusy());
    EXPECT_EQ(threader.GetResult(), TestJob::kResult);
    EXPECT_EQ(TestJob::gLiveCount, 0);

    const auto target = MakeRC<Target>();
    const RCPtr<LRefCountedObject> param = MakeRC<LEvent>();
    target->action = [&] {
        EXPECT_EQ(GetCurrentThreadId(), firstThread);
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 0);
    };
    const auto proxy = MakeRC<LThreadWorkerProxy<Target>>(target, &Target::Serve);
    ASSERT_EQ(threader.Trigger(proxy, param, done, 0), 0);
    ASSERT_EQ(done->Wait(kPromptMs), WAIT_OBJECT_0);
    EXPECT_EQ(target->lastParam, param.Get());
    EXPECT_EQ(param->GetReferenceCount(), 1);

    threader.Stop();
    EXPECT_EQ(threader.Trigger(proxy, nullptr, 0), E_FAIL);
}

TEST(RetriggerableThreader, StopRightAfterATriggerReleasesTheJob) {
    for (int round = 0; round < 100; ++round) {
        RetriggerableThreader threader;
        const auto done = MakeRC<LEvent>();
        if (round % 2 == 1) {
            threader.Trigger(MakeJob([] {}), nullptr, done, 0);
            ASSERT_EQ(done->Wait(kPromptMs), WAIT_OBJECT_0);
        }
        ASSERT_EQ(threader.Trigger(MakeJob([] {}), nullptr, done, 0), 0);
        threader.Stop();
        ASSERT_EQ(TestJob::gLiveCount, 0);
        ASSERT_EQ(done->Wait(0), WAIT_OBJECT_0);
    }
}

TEST(RetriggerableThreader, AcceptsNoJobOnceItsThreadIsGone) {
    struct Exit : LThreadWorker {
        u32 Run(const RCPtr<LRefCountedObject>&) override { ExitThread(0); }
    };
    const auto job = MakeRC<Exit>();
    RetriggerableThreader threader;
    ASSERT_EQ(threader.Trigger(job, nullptr, 0), 0);
    EXPECT_TRUE(Support::WaitUntil([&] { return !threader.IsBusy(); }));
    EXPECT_EQ(threader.Trigger(job, nullptr, 0), E_FAIL);
}

TEST(RetriggerableThreader, MayBeDestroyedByItsJobOrWithIt) {
    for (const bool whileRunning : {false, true}) {
        Checkpoint checkpoint;
        const auto done = MakeRC<LEvent>();
        auto threader = std::make_shared<RetriggerableThreader>();
        const std::weak_ptr watcher = threader;
        auto job = MakeJob([&, threader]() mutable {
            checkpoint.Pass();
            if (whileRunning)
                threader.reset();
        });
        ASSERT_EQ(threader->Trigger(job, nullptr, done, 0), 0);
        job = nullptr;
        threader.reset();

        checkpoint.open.Set();
        ASSERT_EQ(done->Wait(kPromptMs), WAIT_OBJECT_0);
        EXPECT_TRUE(watcher.expired());
    }
}

TEST(RetriggerableThreader, CallsItsOwnHooksAroundAllJobs) {
    struct Hooked : RetriggerableThreader {
        void OnThreadStart() override { log += '('; }
        void OnThreadEnd() override { log += ')'; }
        std::string log;
    } threader;
    const auto done = MakeRC<LEvent>();
    for (int i = 0; i < 2; ++i) {
        threader.Trigger(MakeJob([&] { threader.log += 'j'; }), nullptr, done, 0);
        ASSERT_EQ(done->Wait(kPromptMs), WAIT_OBJECT_0);
    }
    threader.Stop();
    EXPECT_EQ(threader.log, "(jj)");
}

TEST(EventGatedThreader, RunsOncePerSetBetweenTheWorkersHooks) {
    struct Worker : LThreadWorker {
        void OnThreadStart() override { log += '('; }
        void OnThreadEnd() override { log += ')'; }
        u32 Run(const RCPtr<LRefCountedObject>&) override {
            log += std::to_string(GetThreadPriority(GetCurrentThread()));
            return ran.Set();
        }
        std::string log;
        Event ran{true};
    };
    const auto gate = MakeRC<LEvent>();
    const auto worker = MakeRC<Worker>();
    const auto threader = MakeRC<LEventGatedThreader>(gate, worker, 2);
    for (int i = 0; i < 3; ++i) {
        gate->Set();
        ASSERT_EQ(worker->ran.Wait(kPromptMs), WAIT_OBJECT_0);
    }
    threader->Stop();
    EXPECT_EQ(worker->log, "(222)");
    EXPECT_EQ(worker->GetReferenceCount(), 1);
}

TEST(EventGatedThreader, RunsOnEachTimeOutUntilItsWorkerDestroysIt) {
    TrafficLight stored;
    std::atomic<int> passes = 0;
    RCPtr<LEventGatedThreader> threader;
    const auto pass = [&] {
        if (++passes == 3 && Await(stored))
            threader = nullptr;
    };
    threader = MakeRC<LEventGatedThreader>(MakeRC<LEvent>(), MakeJob(pass), 0, 1);
    stored.Set();
    ASSERT_TRUE(AwaitAllJobsReleased());
    EXPECT_EQ(passes, 3);
}

// Each layer joins on its way down: the owner's Stop, its destructor and then its Thread's.
TEST(ThreadOwners, WaitOneJoinLimitInAllForAJobThatNeverReturnsAndEndIt) {
    struct DeafOwner : ThreadOwnerBase {
        explicit DeafOwner(DeafJob& job) : job(job) { StartThread(Thread::kPriorityNormal); }
        ~DeafOwner() override { StopThread(); }
        u32 Run() override { return job.Run(nullptr); }
        DeafJob& job;
    };
    const std::pair<const char*, std::function<void(const RCPtr<DeafJob>&)>> kOwners[] = {
        {"RetriggerableThreader",
         [](const RCPtr<DeafJob>& job) {
             RetriggerableThreader threader;
             threader.Trigger(job, nullptr, 0);
             ASSERT_TRUE(job->trap.AwaitEntry());
             threader.Stop();
         }},
        {"LEventGatedThreader",
         [](const RCPtr<DeafJob>& job) {
             const auto gate = MakeRC<LEvent>();
             const auto threader = MakeRC<LEventGatedThreader>(gate, job, 0);
             gate->Set();
             ASSERT_TRUE(job->trap.AwaitEntry());
             threader->Stop();
         }},
        {"ThreadOwnerBase",
         [](const RCPtr<DeafJob>& job) {
             const DeafOwner owner(*job);
             ASSERT_TRUE(job->trap.AwaitEntry());
         }},
    };
    for (const auto& [owner, runAndDestroy] : kOwners) {
        SCOPED_TRACE(owner);
        const Support::ShortJoinLimit limit;
        const auto job = MakeRC<DeafJob>();
        runAndDestroy(job);
        EXPECT_EQ(limit.GetExpiredCount(), 1);
        EXPECT_EQ(job->trap.TakeExitCode(), static_cast<DWORD>(E_FAIL));
    }
}

TEST(ThreadWorkerProxy, KeepsItsTargetForAsLongAsItRuns) {
    const auto target = MakeRC<Target>();
    const auto proxy = MakeRC<LThreadWorkerProxy<Target>>(target, &Target::Serve);
    int calls = 0;
    target->action = [&] {
        ++calls;
        EXPECT_FALSE(proxy->ReleaseTarget());
        Support::RunOnThreads(1, [&](int) { EXPECT_TRUE(proxy->ReleaseTarget()); });
        EXPECT_TRUE(proxy->ReleaseTarget());
        EXPECT_EQ(target->GetReferenceCount(), 2);
    };
    EXPECT_EQ(proxy->Run(nullptr), 0u);
    EXPECT_EQ(proxy->Run(nullptr), 0u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(target->GetReferenceCount(), 1);
    EXPECT_TRUE(proxy->ToString().GetView().starts_with(L"class Duvi::LThreadWorkerProxy<"));
}

}  // namespace
}  // namespace Duvi
