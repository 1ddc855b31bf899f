/*
 * Runs a discovery core over a fake platform whose clock the tests move by hand. Questions are
 * started straight on the core's responder, answers come in as packets from the platform, and the
 * core's event loop runs the callbacks, which is why counters and flags are atomic. What the loop
 * did is read from the platform's history of polls, joins, closes, sends and log lines. That
 * history is settled only once the loop is idle or stopped, so tests wait for one or the other
 * before they look.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <new>
#include <vector>

#include "Support/Discovery/ResponderFixture.h"
#include "Support/ShortJoinLimit.h"
#include "Support/ThreadTrap.h"
#include "Support/Threads.h"
#include "Vozureru/Common/Discovery/DiscoveryCore.h"

namespace {

using namespace MulticastDNS;
using namespace Support;
using namespace Support::Dns;

class OpenCore : public LZadezadOrevezizeDida {
public:
    using LZadezadOrevezizeDida::HasFailed;
    using LZadezadOrevezizeDida::LZadezadOrevezizeDida;
    using LZadezadOrevezizeDida::mDNS;
};

// A core is a local of the test body, so it is gone before the question and the counter that its
// loop may still touch.
class DiscoveryCore : public testing::Test {
protected:
    // Takes its counter from the question's context and ignores the flag, so every call counts,
    // whatever it announces.
    static void Count(Responder&, Question& question, const ResourceRecord&, bool) {
        ++*static_cast<std::atomic<int>*>(question.context);
    }

    // A failed assertion in here leaves only this helper; the calling test runs on.
    static void Browse(OpenCore& core, Question& question, QuestionCallback callback,
                       void* context) {
        ASSERT_EQ(mDNS_StartBrowse(*core.mDNS, question, MakeName("s"), MakeName("local"), callback,
                                   context),
                  kNoError);
    }

    // The last poll time is the timeout of the poll that the loop sits in once idle. The loop must
    // have polled at least once.
    u32 GetPollTimeAfter(Time ticks) {
        mPlatform->Advance(ticks);
        mPlatform->WaitUntilIdle();
        return mPlatform->GetHistory().pollTimes.back();
    }

    const std::shared_ptr<FakePlatform> mPlatform = std::make_shared<FakePlatform>();
    const Bytes mAnswer = Response({Ptr("s.local", "a.s.local")});
    Question mQuestion;
    std::atomic<int> mAnswers = 0;
};

TEST_F(DiscoveryCore, PollsUntilTheNextEventButTwoSecondsAtMost) {
    OpenCore core(64, false, mPlatform);
    EXPECT_EQ(GetPollTimeAfter(0), 2000u);

    Browse(core, mQuestion, &Count, &mAnswers);
    mPlatform->WaitUntilIdle();
    // This delay varies, so the test moves on by exactly what was asked for. The next event then
    // lies 1000 away, and 500 later 500 are left. After that the cap of 2000 applies again.
    const u32 firstDelay = mPlatform->GetHistory().pollTimes.back();
    EXPECT_LE(firstDelay, 120u) << "a new question wakes the poll";
    EXPECT_EQ(GetPollTimeAfter(firstDelay), 1000u);
    EXPECT_EQ(GetPollTimeAfter(500), 500u);
    EXPECT_EQ(GetPollTimeAfter(500), 2000u);
    EXPECT_EQ(GetPollTimeAfter(2000), 2000u);
}

// The restarted question is answered again from what the responder already heard, so work never
// runs out by itself. With one answer a pass, 2500 passes complete a thousand twice, hence two log
// lines.
TEST_F(DiscoveryCore, EndlessWorkIsPacedAndLoggedOnceInAThousandPasses) {
    const auto restart = [](Responder& responder, Question& question, const ResourceRecord&, bool) {
        mDNS_StopQuery(responder, question);
        // The 2500th answer starts nothing, which ends the chain at exactly that count.
        if (++*static_cast<std::atomic<int>*>(question.context) < 2500)
            std::ignore = mDNS_StartQuery(responder, question);
    };
    OpenCore core(64, false, mPlatform);
    Browse(core, mQuestion, restart, &mAnswers);
    mPlatform->Deliver(mAnswer);
    mPlatform->WaitUntilIdle();

    const FakePlatform::History history = mPlatform->GetHistory();
    EXPECT_EQ(mAnswers, 2500);
    EXPECT_THAT(history.pollTimes, testing::Each(testing::Gt(0u)));
    EXPECT_THAT(history.log, testing::SizeIs(2));
    EXPECT_THAT(history.log, testing::Each(testing::StartsWith("ZadezadOrevezizeDida")));
}

TEST_F(DiscoveryCore, ShutsDownOnceAndSendsNoGoodbyes) {
    {
        OpenCore core(0, true, mPlatform);
        mPlatform->WaitUntilIdle();
        core.Stop();
        EXPECT_EQ(mPlatform->GetHistory().closes, 1);
        // The second stop and the destructor both find the work done, so the count of closes stays
        // at 1.
        core.Stop();
    }
    EXPECT_EQ(mPlatform->GetHistory().closes, 1);
    EXPECT_THAT(mPlatform->GetHistory().sent, testing::IsEmpty());
}

TEST_F(DiscoveryCore, FailedInitialisationNeverRunsTheLoop) {
    mPlatform->openResult = kNetworkError;
    // The temporary core is destroyed at the end of this statement, so its close is already in the
    // history below.
    EXPECT_TRUE(OpenCore(64, false, mPlatform).HasFailed());
    EXPECT_EQ(mPlatform->GetHistory().closes, 1);
    EXPECT_THAT(mPlatform->GetHistory().pollTimes, testing::IsEmpty());
}

TEST_F(DiscoveryCore, SecondCoreFailsAndLeavesTheFirstAlone) {
    const auto second = std::make_shared<FakePlatform>();
    {
        OpenCore first(64, false, mPlatform);
        Browse(first, mQuestion, &Count, &mAnswers);
        // The second attempt shows that a failed core, when destroyed, doesn't give up the place
        // that the first one holds.
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_TRUE(OpenCore(64, false, second).HasFailed());
        mPlatform->Deliver(mAnswer);
        mPlatform->WaitUntilIdle();
        EXPECT_EQ(mAnswers, 1);
        EXPECT_EQ(second->GetHistory().opens + second->GetHistory().closes, 0);
    }
    EXPECT_FALSE(OpenCore(64, false, second).HasFailed());
}

TEST_F(DiscoveryCore, PollErrorEndsTheLoopAfterOneMoreSetUp) {
    mPlatform->FailPolls();
    OpenCore core(64, false, mPlatform);
    // One join belongs to the first set-up and one to the set-up after the failed poll. Browsing
    // and stopping must still work with the loop gone.
    EXPECT_TRUE(WaitUntil([&] { return mPlatform->GetHistory().joins == 2; }));
    Browse(core, mQuestion, &Count, &mAnswers);
    core.Stop();
    EXPECT_THAT(mPlatform->GetHistory().pollTimes, testing::SizeIs(1));
}

TEST_F(DiscoveryCore, LackOfMemoryEndsTheLoopAndNotTheProcess) {
    // The exception leaves the callback on the loop's thread, where it would terminate the process
    // if nothing caught it.
    const auto fail = [](Responder&, Question& question, const ResourceRecord&, bool) {
        ++*static_cast<std::atomic<int>*>(question.context);
        throw std::bad_alloc();
    };
    OpenCore core(64, false, mPlatform);
    Browse(core, mQuestion, fail, &mAnswers);
    mPlatform->Deliver(mAnswer);
    EXPECT_TRUE(WaitUntil([&] { return mAnswers == 1; }));
    core.Stop();
    EXPECT_EQ(mPlatform->GetHistory().closes, 1);
}

TEST_F(DiscoveryCore, WaitsOneJoinLimitInAllForALoopThatNeverReturnsAndEndsIt) {
    // Its first poll holds the loop for good, whatever wakes it.
    struct DeafPlatform : FakePlatform {
        Status Poll(u32, std::optional<Datagram>&) override { trap.Enter(); }
        ThreadTrap trap;
    };
    const auto platform = std::make_shared<DeafPlatform>();
    const ShortJoinLimit limit;
    {
        OpenCore core(64, false, platform);
        // The loop must be inside the poll first, or the stop could end it before it is stuck.
        ASSERT_TRUE(platform->trap.AwaitEntry());
        core.Stop();
    }
    // Both the stop and the destructor have run by now, yet only one wait ran out. The exit code
    // shows that the thread was ended by force.
    EXPECT_EQ(limit.GetExpiredCount(), 1);
    EXPECT_EQ(platform->trap.TakeExitCode(), static_cast<DWORD>(E_FAIL));
}

TEST_F(DiscoveryCore, QuestionStoppedOnAnotherThreadIsNeverCalledAgain) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    struct Round {
        Question question;
        std::atomic<int> answers = 0;
        std::atomic<bool> stopped = false;
        std::atomic<bool> calledAfterStop = false;
    };
    const auto note = [](Responder&, Question& question, const ResourceRecord&, bool) {
        Round& round = *static_cast<Round*>(question.context);
        ++round.answers;
        // The flag is raised once the stop has returned, which must be after this call has ended.
        if (round.stopped)
            round.calledAfterStop = true;
    };
    // Each round outlives the event loop, so that a late call lands where the checks look.
    std::vector<Round> rounds(kThreads * kRounds);
    {
        OpenCore core(64, false, mPlatform);
        mPlatform->Deliver(mAnswer);
        RunOnThreads(kThreads, [&](int thread) {
            for (int index = 0; index < kRounds; ++index) {
                // Each thread has its own stretch of rounds and needs no lock: thread 2 at index 3
                // uses round 1003.
                Round& round = rounds[thread * kRounds + index];
                Browse(core, round.question, note, &round);
                // Every eighth round waits for its answer, so some callbacks surely run. The
                // others stop at once and race with the loop.
                while (index % 8 == 0 && round.answers == 0)
                    SwitchToThread();
                mDNS_StopQuery(*core.mDNS, round.question);
                round.stopped = true;
            }
        });
    }
    for (const Round& round : rounds) {
        EXPECT_LE(round.answers, 1);
        EXPECT_FALSE(round.calledAfterStop);
    }
}

}  // namespace
