#include <memory>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/System/ShortJoinLimit.h"
#include "DuviFramework/Utilities/System/TestJobs.h"
#include "DuviFramework/Utilities/System/Thread.h"
#include "Support/ProcessProbes.h"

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
    const ShortJoinLimit limit;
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

    UniqueHandle deafThread;
    TrafficLight deafened;
    TestJob::Action deaf = [&] {
        const HANDLE process = GetCurrentProcess();
        DuplicateHandle(process, GetCurrentThread(), process, deafThread.Put(), 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        deafened.Set();
        Sleep(INFINITE);
    };
    {
        Thread thread(&RunAction, &deaf);
        thread.Start();
        ASSERT_TRUE(Await(deafened));
        EXPECT_FALSE(thread.JoinAfterStop());
        EXPECT_FALSE(thread.JoinAfterStop());
    }
    EXPECT_EQ(limit.GetExpiredCount(), 2);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(deafThread.Get(), &code));
    EXPECT_EQ(code, static_cast<DWORD>(E_FAIL));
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
