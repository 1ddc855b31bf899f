#include <chrono>
#include <memory>

#include "DuviFramework/Utilities/System/TestJobs.h"
#include "DuviFramework/Utilities/System/Thread.h"
#include "Support/ProcessProbes.h"
#include "Support/ShortJoinLimit.h"
#include "Support/ThreadTrap.h"

namespace Duvi {
namespace {

constexpr u32 kExitCode = 1234;

u32 __stdcall RunAction(void* action) {
    (*static_cast<TestJob::Action*>(action))();
    return kExitCode;
}

TEST(Thread, RunsOnceBetweenStartAndJoin) {
    Checkpoint checkpoint;
    int priority = 0;
    TestJob::Action action = [&] {
        priority = GetThreadPriority(GetCurrentThread());
        checkpoint.Pass();
    };
    Thread thread(&RunAction, &action);
    EXPECT_TRUE(thread.SetPriority(Thread::kPriorityHighest));
    EXPECT_FALSE(thread.IsFinished());

    EXPECT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Start());
    ASSERT_TRUE(Await(checkpoint.reached));
    EXPECT_FALSE(thread.Cancel());
    EXPECT_FALSE(thread.Join(0));
    EXPECT_FALSE(thread.IsFinished());
    EXPECT_EQ(thread.GetExitCode(), STILL_ACTIVE);

    checkpoint.open.Set();
    EXPECT_TRUE(thread.Join(kPromptMs));
    EXPECT_TRUE(thread.IsFinished());
    EXPECT_EQ(thread.GetExitCode(), kExitCode);
    EXPECT_EQ(priority, 2);
}

TEST(Thread, JoinAndDestructionRunAThreadThatNobodyStarted) {
    int runs = 0;
    TestJob::Action action = [&] { ++runs; };
    {
        Thread joined(&RunAction, &action);
        const Thread destroyed(&RunAction, &action);
        EXPECT_TRUE(joined.Join(kPromptMs));
        EXPECT_FALSE(joined.Start());
        EXPECT_EQ(runs, 1);
    }
    EXPECT_EQ(runs, 2);
}

TEST(Thread, CancelTellsTheTruthHoweverFarTheStartHasGot) {
    std::atomic<int> runs = 0;
    int expectedRuns = 0;
    TestJob::Action action = [&] { ++runs; };
    const int threads = Support::CountThreads();
    const int handles = Support::CountOpenHandles();

    for (int round = 0; round < 300; ++round) {
        Thread thread(&RunAction, &action);
        if (round > 0)
            thread.Start();
        // Each question is a trip to the kernel, which moves the cancel along the thread's start.
        for (int i = 0; i < round % 30; ++i)
            thread.IsFinished();
        if (thread.Cancel())
            EXPECT_TRUE(thread.IsFinished());
        else
            ++expectedRuns;
        ASSERT_TRUE(thread.Join(kPromptMs));
    }

    EXPECT_TRUE(Support::WaitUntil([&] { return Support::CountThreads() <= threads; }));
    EXPECT_EQ(runs, expectedRuns);
    EXPECT_LE(Support::CountOpenHandles(), handles);
}

TEST(Thread, CountsAsFinishedWhenItEndsWithoutReturning) {
    TestJob::Action action = [] { ExitThread(5); };
    Thread thread(&RunAction, &action);
    EXPECT_TRUE(thread.Join(kPromptMs));
    EXPECT_TRUE(thread.IsFinished());
    EXPECT_EQ(thread.GetExitCode(), 5u);
}

TEST(Thread, OnlyAnOwnersJoinThatRunsOutGivesTheThreadUp) {
    const Support::ShortJoinLimit limit;
    Checkpoint checkpoint;
    TestJob::Action slow = [&] { checkpoint.Pass(); };
    {
        Thread thread(&RunAction, &slow);
        thread.Start();
        ASSERT_TRUE(Await(checkpoint.reached));
        // Any caller may choose the owners' limit.
        EXPECT_FALSE(thread.Join(Thread::kJoinLimitMs));
        checkpoint.open.Set();
        EXPECT_TRUE(thread.JoinAfterStop());
        EXPECT_EQ(thread.GetExitCode(), kExitCode);
    }
    EXPECT_EQ(limit.GetExpiredCount(), 1);

    Support::ThreadTrap trap;
    TestJob::Action deaf = [&] { trap.Enter(); };
    {
        Thread thread(&RunAction, &deaf);
        thread.Start();
        ASSERT_TRUE(trap.AwaitEntry());
        EXPECT_FALSE(thread.JoinAfterStop());
        EXPECT_FALSE(thread.JoinAfterStop());

        // A caller that isn't ending the thread still waits as long as it asked.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(thread.Join(300));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(299));
    }
    EXPECT_EQ(limit.GetExpiredCount(), 2);
    EXPECT_EQ(trap.TakeExitCode(), static_cast<DWORD>(E_FAIL));
}

TEST(Thread, MayJoinAndDestroyItself) {
    TrafficLight done;
    std::unique_ptr<Thread> thread;
    TestJob::Action action = [&] {
        const bool& destroyed = thread->GetDestroyedFlag();
        EXPECT_FALSE(thread->Join(INFINITE));
        EXPECT_FALSE(destroyed);
        thread.reset();
        EXPECT_TRUE(destroyed);
        done.Set();
    };
    thread = std::make_unique<Thread>(&RunAction, &action);
    thread->Start();
    EXPECT_TRUE(Await(done));
}

}  // namespace
}  // namespace Duvi
