#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "DuviFramework/Utilities/System/TestJobs.h"
#include "DuviFramework/Utilities/System/ThreadPool.h"
#include "Support/ProcessProbes.h"
#include "Support/ShortJoinLimit.h"

namespace Duvi {
namespace {

constexpr int kSubmitters = 4;

class ThreadPool : public testing::Test {
protected:
    void TearDown() override {
        EXPECT_TRUE(AwaitAllJobsReleased());
        EXPECT_TRUE(Support::WaitUntil([&] { return Support::CountThreads() <= mThreads; }));
    }

    // A pool of one thread, which stays in its first job until mBlocker opens.
    RCPtr<LThreadPool> MakeBlockedPool() {
        auto pool = MakeRC<LThreadPool>(1, 0);
        pool->Trigger(MakeJob([&] { mBlocker.Pass(); }), nullptr, 0);
        EXPECT_TRUE(Await(mBlocker.reached));
        return pool;
    }

    const int mThreads = Support::CountThreads();
    Checkpoint mBlocker;
};

TEST_F(ThreadPool, HasANameAndZeroToSixtyFourThreads) {
    EXPECT_EQ(MakeRC<LThreadPool>(64, 0, L"mixer")->ToString(), L"mixer");
    EXPECT_THROW((void)MakeRC<LThreadPool>(65, 0), Exception<std::out_of_range>);

    const auto empty = MakeRC<LThreadPool>(0, 0);
    EXPECT_EQ(empty->ToString(), L"Unnamed ThreadPool");
    empty->Trigger(MakeJob([] { FAIL(); }), nullptr, 0);
    EXPECT_EQ(TestJob::gLiveCount, 0);
}

TEST_F(ThreadPool, FillsItsThreadersFromTheFirst) {
    const auto pool = MakeRC<LThreadPool>(2, 0);
    for (const i32 expected : {0, 1, -1})
        EXPECT_EQ(pool->TriggerIdleThreader(MakeJob([&] { mBlocker.Pass(); }), nullptr, 0),
                  expected);
    mBlocker.open.Set();
}

TEST_F(ThreadPool, RunsItsQueueByPriorityThenArrivalEvenAfterItsOwnerLetsGo) {
    std::string order;
    auto pool = MakeBlockedPool();
    for (const auto& [name, priority] :
         {std::pair{'a', 0}, {'b', 2}, {'c', 2}, {'d', 1}, {'e', 0}}) {
        const auto job = [&order, letter = name] {
            order += letter + std::to_string(GetThreadPriority(GetCurrentThread()));
        };
        pool->Trigger(MakeJob(job), nullptr, priority);
    }
    pool = nullptr;
    mBlocker.open.Set();
    ASSERT_TRUE(AwaitAllJobsReleased());
    EXPECT_EQ(order, "b2c2d1a0e0");
}

TEST_F(ThreadPool, RunsEveryJobOnceAndWithOneThreadInOrder) {
    constexpr int kJobsEach = 2000;
    for (const u32 threadCount : {1, 3}) {
        std::array<std::array<std::atomic<int>, kJobsEach>, kSubmitters> runs{};
        const auto pool = MakeRC<LThreadPool>(threadCount, 0);
        Support::RunOnThreads(kSubmitters, [&](int submitter) {
            for (int i = 0; i < kJobsEach; ++i) {
                const auto job = [&mine = runs[submitter], threadCount, i] {
                    EXPECT_TRUE(threadCount > 1 || i == 0 || mine[i - 1] == 1);
                    ++mine[i];
                };
                pool->Trigger(MakeJob(job), nullptr, 0);
            }
        });
        ASSERT_TRUE(AwaitAllJobsReleased());
        for (const auto& mine : runs)
            EXPECT_EQ(std::count(mine.begin(), mine.end(), 1), kJobsEach);
    }
}

TEST_F(ThreadPool, LosesNoJobThatComesJustAsAThreaderGoesIdle) {
    std::atomic<int> runs = 0;
    const auto job = MakeJob([&] { ++runs; });
    const auto pool = MakeRC<LThreadPool>(1, 0);
    const ULONGLONG start = GetTickCount64();
    // Sleeping would miss the moment. A loaded machine that spins slowly does fewer rounds.
    for (int round = 1; round <= 20'000 && GetTickCount64() - start < 3000; ++round) {
        for (std::atomic<int> delay = round % 64; delay > 0;)
            --delay;
        pool->Trigger(job, nullptr, 0);
        while (runs < round)
            ASSERT_LT(GetTickCount64() - start, kPromptMs) << "round " << round;
    }
    pool->Stop();
}

TEST_F(ThreadPool, StopDropsTheQueueAndWaitsForTheRunningJob) {
    const auto pool = MakeBlockedPool();
    pool->Trigger(MakeJob([] { FAIL(); }), nullptr, 0);
    Support::RunOnThreads(2, [&](int index) {
        if (index == 0) {
            pool->Stop();
            EXPECT_TRUE(mBlocker.open.TryWait());
            return;
        }
        const auto isRefused = [&] {
            const auto probe = MakeJob([] { FAIL(); });
            pool->Trigger(probe, nullptr, 0);
            return probe->GetReferenceCount() == 1;
        };
        EXPECT_TRUE(Support::WaitUntil(isRefused));
        mBlocker.open.Set();
    });
    EXPECT_EQ(TestJob::gLiveCount, 0);
    EXPECT_EQ(pool->GetReferenceCount(), 1);
}

TEST_F(ThreadPool, DestructionWaitsOneJoinLimitForEachJobThatNeverReturnsAndEndsIt) {
    for (const auto& [threadCount, deafCount] : {std::pair{1u, 1}, {3u, 2}}) {
        // No trace: it would start a thread of the test framework's, which the fixture counts.
        const Support::ShortJoinLimit limit;
        auto pool = MakeRC<LThreadPool>(threadCount, 0);
        std::vector<RCPtr<DeafJob>> jobs;
        for (int i = 0; i < deafCount; ++i) {
            jobs.push_back(MakeRC<DeafJob>());
            pool->Trigger(jobs.back(), nullptr, 0);
            ASSERT_TRUE(jobs.back()->trap.AwaitEntry());
        }

        pool = nullptr;
        EXPECT_EQ(limit.GetExpiredCount(), deafCount) << threadCount << " threads";
        for (const auto& job : jobs)
            EXPECT_EQ(job->trap.TakeExitCode(), static_cast<DWORD>(E_FAIL));
    }
}

TEST_F(ThreadPool, JobsThatRaceStopOrDestructionRunAtMostOnceAndAreReleased) {
    constexpr int kJobsEach = 50;
    for (int round = 0; round < 60; ++round) {
        std::array<std::atomic<int>, kSubmitters * kJobsEach> runs{};
        std::vector holders(kSubmitters, MakeRC<LThreadPool>(1 + round % 3, 0));
        Support::RunOnThreads(kSubmitters, [&](int submitter) {
            const RCPtr<LThreadPool> pool = holders[submitter].Take();
            for (int i = 0; i < kJobsEach; ++i) {
                auto& count = runs[submitter * kJobsEach + i];
                pool->Trigger(MakeJob([&count] { ++count; }), nullptr, i % 2);
                if (round % 2 == 0 && submitter < 2 && i == round % kJobsEach)
                    pool->Stop();
            }
        });
        ASSERT_TRUE(AwaitAllJobsReleased());
        ASSERT_TRUE(std::ranges::all_of(runs, [](int count) { return count <= 1; }));
    }
}

TEST_F(ThreadPool, JobsMayStopTheirPoolAndBeItsLastOwners) {
    std::atomic<int> running = 0;
    auto pool = MakeRC<LThreadPool>(2, 0);
    for (int i = 0; i < 2; ++i) {
        const auto stop = [&, pool] {
            ++running;
            mBlocker.Pass();
            pool->Stop();
        };
        pool->Trigger(MakeJob(stop), nullptr, 0);
    }
    pool->Trigger(MakeJob([] { FAIL(); }), nullptr, 0);
    pool = nullptr;
    EXPECT_TRUE(Support::WaitUntil([&] { return running == 2; }));
    mBlocker.open.Set();
    ASSERT_TRUE(AwaitAllJobsReleased());
}

}  // namespace
}  // namespace Duvi
