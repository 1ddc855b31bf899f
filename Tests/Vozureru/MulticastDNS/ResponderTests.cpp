/*
 * Runs the querying side of the responder against a fake platform, with a clock that the tests
 * move through Pass and packets that they hand in through Receive. Ask and Browse start questions
 * whose Listener notes what the responder reports, and the tests compare those notes or the
 * packets sent. What is served depends on the cache, which outlives a question, so the order of
 * asking, receiving and passing time is the substance of each test.
 */
#include <gmock/gmock.h>

#include <functional>
#include <list>

#include "Support/Discovery/ResponderFixture.h"

namespace {

using namespace MulticastDNS;
using namespace Support;
using namespace Support::Dns;
using testing::AllOf;
using testing::ElementsAre;
using testing::Ge;
using testing::IsEmpty;
using testing::Le;
using testing::Not;
using testing::SizeIs;

constexpr InterfaceId kFirstLink = FakePlatform::kFirstLink;
constexpr InterfaceId kSecondLink = FakePlatform::kSecondLink;

/// A question that notes "+x" or "-x" for each answer: a target's first label, or an address's end.
struct Listener {
    static void OnAnswer(Responder&, Question& question, const ResourceRecord& answer, bool added) {
        Listener& self = *static_cast<Listener*>(question.context);
        const Duvi::ByteSpan target = answer.target.GetBytes();
        // A name in wire form starts with the length of its first label, so this leaves out the
        // length byte and the later labels.
        const Duvi::ByteSpan label = target.subspan(1, target[0]);
        self.heard.push_back((added ? "+" : "-") + (answer.HasTarget()
                                                        ? std::string(label.begin(), label.end())
                                                        : std::to_string(answer.data.back())));
        // Runs inside the responder's callback, after the note is made, so a test can start or
        // stop questions from there.
        if (self.then)
            self.then();
    }

    std::vector<std::string> Take() { return std::exchange(heard, {}); }

    Question question;
    std::vector<std::string> heard;
    std::function<void()> then;
};

class Querier : public ResponderFixture {
protected:
    Listener& Ask(RecordType type, std::string_view name, InterfaceId link = kAnyInterface) {
        Listener& listener = mListeners.emplace_back();
        listener.question = {.key = {type, link, MakeName(name)},
                             .expectsUniqueAnswer = type != RecordType::kPTR,
                             .callback = &Listener::OnAnswer,
                             .context = &listener};
        EXPECT_EQ(mDNS_StartQuery(mResponder, listener.question), kNoError);
        return listener;
    }

    Listener& Browse() { return Ask(RecordType::kPTR, "s.local"); }

    // No time passes, so an answer can come from the cache alone; a query would leave 20 ms later
    // at the earliest. The probe is stopped again, or the record would count as asked for and be
    // kept longer. Its Listener stays behind as the last in mListeners.
    bool IsCached(std::string_view host) {
        Listener& probe = Ask(RecordType::kA, host);
        Pass(0);
        mDNS_StopQuery(mResponder, probe.question);
        return !probe.heard.empty();
    }

    /// The times of the queries on the first link, from `since` on.
    std::vector<Time> GetQueryTimes(Time since = 0) {
        // A question on any interface goes out on both links, so counting one link counts each
        // round of queries once.
        std::vector<Time> times;
        for (const FakePlatform::Sent& sent : mPlatform.GetHistory().sent) {
            if (sent.interfaceId == kFirstLink && sent.time >= since)
                times.push_back(sent.time);
        }
        return times;
    }

    // A list, because the responder holds the addresses of the questions and their contexts, and
    // growing a vector would move them.
    std::list<Listener> mListeners;
};

auto Between(Time low, Time high) {
    return AllOf(Ge(low), Le(high));
}

TEST_F(Querier, AsksAtDoublingIntervalsUpToAnHourUntilStopped) {
    Listener& browse = Browse();
    Pass(4 * 3600 * kOneSecond);
    const std::vector<Time> times = GetQueryTimes();
    // The gaps of 1, 2, 4 up to 2048 seconds are twelve and end after 4095 seconds. Two gaps of
    // 3600 lead to 11295, and a third would pass the 14400 seconds of the test, so there are 1 +
    // 12 + 2 queries.
    ASSERT_THAT(times, SizeIs(15));
    EXPECT_THAT(times[0], Between(20, 120));
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_EQ(times[i] - times[i - 1], std::min(1 << (i - 1), 3600) * kOneSecond);

    mDNS_StopQuery(mResponder, browse.question);
    // With the last question stopped, no timer is left to wake for.
    EXPECT_EQ(mDNS_Execute(mResponder), kNever);
}

TEST_F(Querier, SendsEachLinkItsOwnQuestionsAndYoungKnownAnswers) {
    Receive(Response({Ptr("s.local", "a.s.local", 100), Ptr("s.local", "old.s.local", 20),
                      Ptr("t.local", "unasked.t.local", 100)}));
    // After ten seconds "a" has 90 of its 100 seconds left and is listed with 0x5a. "old" has just
    // half of its 20 left, and less once the query goes out, so it is omitted.
    Pass(10 * kOneSecond);
    Browse();
    Ask(RecordType::kAAAA, "h.local", kSecondLink);
    // Differs from the question before in case alone, so the packet for the second link asks it
    // once. That packet lists no known answer, as the records came in on the first link.
    Ask(RecordType::kAAAA, "H.local", kSecondLink);
    Pass(120);

    const std::vector<FakePlatform::Sent> sent = mPlatform.GetHistory().sent;
    ASSERT_THAT(sent, SizeIs(2));
    EXPECT_EQ(sent[0].interfaceId, kFirstLink);
    EXPECT_EQ(sent[0].packet, Hex("0000 0000 0001 0001 0000 0000  0173 056c6f63616c 00 000c 0001"
                                  "c00c 000c 0001 0000005a 0004 0161 c00c"));
    EXPECT_EQ(sent[1].interfaceId, kSecondLink);
    EXPECT_EQ(sent[1].packet, Hex("0000 0000 0002 0000 0000 0000  0173 056c6f63616c 00 000c 0001"
                                  "0168 c00e 001c 0001"));
}

TEST_F(Querier, KnownAnswerNeverClaimsLessThanItHasLeft) {
    Browse();
    // The first query finds it with most of its one second left.
    Receive(Response({Ptr("s.local", "a.s.local", 1)}));
    Pass(120);
    const std::vector<FakePlatform::Sent> sent = mPlatform.GetHistory().sent;
    ASSERT_THAT(sent, Not(IsEmpty()));
    // Some 0.9 seconds are left, which is written as 1; rounding down would give 0.
    EXPECT_EQ(sent[0].packet, Hex("0000 0000 0001 0001 0000 0000  0173 056c6f63616c 00 000c 0001"
                                  "c00c 000c 0001 00000001 0004 0161 c00c"));
}

TEST_F(Querier, ReportsARecordOnceAndItsExpiry) {
    Listener& browse = Browse();
    Receive(Response({Ptr("S.LOCAL", "a.s.local", 10), Ptr("t.local", "b.t.local")}));
    Pass(5 * kOneSecond);
    // Equal but for case, so this renews the record without a second report. Its end moves from 10
    // to 15 seconds after the first packet.
    Receive(Response({Ptr("s.local", "A.s.local", 10)}));
    Pass(10 * kOneSecond - 1);
    EXPECT_THAT(browse.Take(), ElementsAre("+a"));
    Pass(1);
    EXPECT_THAT(browse.Take(), ElementsAre("-a"));
}

TEST_F(Querier, IgnoresOtherPortsAndOtherLinks) {
    Listener& address = Ask(RecordType::kA, "h.local", kFirstLink);
    Listener& browse = Browse();
    // Multicast DNS answers come from port 5353, so this one is ignored though its link is the
    // right one.
    Receive(Response({A("h.local", 1)}), kFirstLink, 5354);
    Receive(Response({A("h.local", 2)}), kSecondLink);
    Receive(Response({Ptr("s.local", "a.s.local")}), 99);
    EXPECT_THAT(address.Take(), IsEmpty());
    EXPECT_THAT(browse.Take(), IsEmpty());
}

TEST_F(Querier, RefreshesOnlyNeededRecordsFourTimesBeforeTheyExpire) {
    Ask(RecordType::kA, "h.local", kFirstLink);
    Receive(Response({A("h.local", 1, 100), A("unasked.local", 2, 50)}));
    Pass(100 * kOneSecond);
    // The times are 80, 85, 90 and 95 percent of the 100 seconds, each with up to 2 percent added.
    // The usual queries are absent because the address question already has its answer, and the
    // record nobody asked for would have shown up from 40 seconds on.
    EXPECT_THAT(GetQueryTimes(), ElementsAre(Between(80'000, 82'000), Between(85'000, 87'000),
                                             Between(90'000, 92'000), Between(95'000, 97'000)));
}

TEST_F(Querier, ShortLivedRecordsBringOneRefreshASecondAtMost) {
    Browse();
    // Regular queries go out after about 0, 1, 3, 7, 15 and 31 seconds. None falls between 20 and
    // 25, so the queries counted below are refreshes.
    Pass(20 * kOneSecond);
    const Time start = mPlatform.GetTime();
    for (int i = 0; i < 500; ++i) {
        Receive(Response({Ptr("s.local", std::to_string(i) + ".s.local", 1)}));
        Pass(kOneSecond / 100);
    }
    EXPECT_THAT(GetQueryTimes(start), SizeIs(Between(4, 5)));
}

TEST_F(Querier, GoodbyeRemovesAfterASecondUnlessTheRecordIsRenewed) {
    Listener& early = Browse();
    Receive(Response({Ptr("s.local", "a.s.local"), Ptr("s.local", "b.s.local")}));
    Receive(Response({Ptr("s.local", "a.s.local", kGoodbye), Ptr("s.local", "b.s.local", kGoodbye),
                      Ptr("s.local", "unknown.s.local", kGoodbye)}));
    // Starts while both records are in their last second, so it hears of neither until "b" is
    // renewed. It never hears "-a", having had no "+a".
    Listener& late = Browse();
    Pass(kOneSecond - 1);
    Receive(Response({Ptr("s.local", "b.s.local")}));
    EXPECT_THAT(early.Take(), ElementsAre("+a", "+b"));
    Pass(1);
    EXPECT_THAT(early.Take(), ElementsAre("-a"));
    EXPECT_THAT(late.Take(), ElementsAre("+b"));
}

TEST_F(Querier, TimeToLiveWithItsTopBitSetIsAGoodbye) {
    Listener& browse = Browse();
    // 0x7fffffff seconds are some 68 years, so "b" must still be there at the end.
    Receive(Response({Ptr("s.local", "a.s.local"), Ptr("s.local", "b.s.local", 0x7fffffff)}));
    Receive(Response({Ptr("s.local", "a.s.local", 0x80000000)}));
    // Goodbyes for records that the cache doesn't hold must neither be reported nor take up room.
    for (int i = 0; i < 1200; ++i)
        Receive(Response({Ptr("s.local", std::to_string(i) + ".s.local", 0xffffffff)}));
    Pass(kOneSecond);
    EXPECT_THAT(browse.Take(), ElementsAre("+a", "+b", "-a"));
    EXPECT_THAT(mResponder.cache.GetEntities(), SizeIs(1));
}

TEST_F(Querier, CacheFlushSparesTheLastSecondAndOtherLinks) {
    Listener& address = Ask(RecordType::kA, "h.local");
    Receive(Response({A("h.local", 1), A("h.local", 2)}));
    Receive(Response({A("h.local", 9)}), kSecondLink);
    Pass(5 * kOneSecond);
    // "1" is five seconds old and gets one more second, "2" is renewed, and "9" belongs to the
    // other link.
    Receive(Response({A("h.local", 3), A("h.local", 2)}));
    Pass(kOneSecond / 2);
    // "2" and "3" came half a second ago, so they count as part of the same set and stay. "1"
    // leaves half a second from now, which puts "+4" ahead of "-1".
    Receive(Response({A("h.local", 4)}));
    Pass(5 * kOneSecond);
    EXPECT_THAT(address.Take(), ElementsAre("+1", "+2", "+9", "+3", "+4", "-1"));
}

TEST_F(Querier, QuestionStartedByAPacketIsNotServedWhatThatPacketReplaces) {
    Receive(Response({A("h.local", 1)}));
    Pass(5 * kOneSecond);
    // The callback runs in the middle of the packet, while the cache may still hold address 1. The
    // new question must hear just the address 2 that comes later in that packet.
    Browse().then = [this] { Ask(RecordType::kA, "h.local"); };
    Receive(Response({Ptr("s.local", "a.s.local"), A("h.local", 2)}));
    Pass(5 * kOneSecond);
    EXPECT_THAT(mListeners.back().Take(), ElementsAre("+2"));
}

TEST_F(Querier, QuestionJustStartedHearsAnAnswerTooLargeToCache) {
    Receive(Response({Ptr("s.local", "a.s.local")}));
    // The browse is served "a" from the cache during the next Receive, so its callback asks for
    // the very record that this packet carries. Too large to be cached, that record has to be
    // delivered from the packet itself.
    Browse().then = [this] { Ask(RecordType::kTXT, "a.s.local"); };
    Receive(Response({Txt("a.s.local", Bytes(CacheEntity::kMaxDataSize + 1, 7))}));
    EXPECT_THAT(mListeners.back().Take(), ElementsAre("+7"));
}

TEST_F(Querier, FullCacheGivesUpUnaskedRecordsFirstAndBrowseRecordsLast) {
    Reopen(3);
    Listener& browse = Browse();
    Listener& address = Ask(RecordType::kA, "asked.local");
    Receive(Response({Ptr("s.local", "a.s.local"), A("asked.local", 1), A("x.local", 2)}));
    // The three places are taken, and "x" goes because nobody asks for it.
    Receive(Response({A("y.local", 3)}));
    EXPECT_FALSE(IsCached("x.local"));
    EXPECT_TRUE(IsCached("y.local"));

    // "b" takes the place of "y". "z" then finds just records that are asked for, and nobody asks
    // for it, so it isn't kept.
    Receive(Response({Ptr("s.local", "b.s.local"), A("z.local", 4)}));
    EXPECT_FALSE(IsCached("y.local"));
    EXPECT_FALSE(IsCached("z.local"));
    EXPECT_TRUE(IsCached("asked.local"));

    // "c" pushes out the address, the one record that isn't a browse's. Address 5 finds no place
    // either but is still reported, and the loss of address 1 brings no "-1".
    Receive(Response({Ptr("s.local", "c.s.local"), A("asked.local", 5)}));
    EXPECT_FALSE(IsCached("asked.local"));
    EXPECT_THAT(address.Take(), ElementsAre("+1", "+5"));
    EXPECT_THAT(browse.Take(), ElementsAre("+a", "+b", "+c"));
}

TEST_F(Querier, BrowseHearsOfEachUnitOnceHoweverSmallTheCache) {
    for (const std::size_t entries : {0, 2}) {
        Reopen(entries);
        Listener& browse = Browse();
        const Bytes all = Response({Ptr("s.local", "a.s.local"), Ptr("s.local", "b.s.local"),
                                    Ptr("s.local", "c.s.local")});
        Receive(all);
        // The repeat must bring no second report, even of units for which the cache has no regular
        // place.
        Receive(all);
        Receive(Response({Ptr("s.local", "c.s.local", kGoodbye)}));
        // "c" leaves a second after its goodbye; "a" and "b" last for their whole time to live.
        Pass(kTimeToLive * kOneSecond);
        EXPECT_THAT(browse.Take(), ElementsAre("+a", "+b", "+c", "-c", "-a", "-b")) << entries;
    }
}

TEST_F(Querier, FloodOfUnitsIsDeliveredInBoundedMemory) {
    Listener& browse = Browse();
    for (int i = 0; i < 1200; ++i)
        Receive(Response({Ptr("s.local", std::to_string(i) + ".s.local")}));
    EXPECT_THAT(browse.heard, SizeIs(1200));
    // While the browse runs, its records may exceed the 64 places by kMaxOverflow; the rest are
    // reported but not kept.
    EXPECT_THAT(mResponder.cache.GetEntities(), SizeIs(64 + Cache::kMaxOverflow));

    mDNS_StopQuery(mResponder, browse.question);
    // Once nobody asks for them, the records beyond the 64 places are given up.
    Pass(0);
    EXPECT_THAT(mResponder.cache.GetEntities(), SizeIs(64));
}

TEST_F(Querier, CallbackMayStopAndScrapItsOwnQuestionAndTheNext) {
    // The first round leaves "a" and "b" in the cache, which serves the questions of the second.
    for (const char* source : {"from the packet", "from the cache"}) {
        SCOPED_TRACE(source);
        Listener &first = Browse(), &second = Browse(), &third = Browse();
        first.then = [&] {
            for (Question* question : {&first.question, &second.question}) {
                mDNS_StopQuery(mResponder, *question);
                // A stopped question belongs to its owner again. Calling it once more would call a
                // null pointer, so the responder can't rely on a question, or the one after it,
                // still being in its list when a callback returns.
                question->callback = nullptr;
            }
        };
        Receive(Response({Ptr("s.local", "a.s.local"), Ptr("s.local", "b.s.local")}));
        EXPECT_THAT(first.Take(), ElementsAre("+a"));
        EXPECT_THAT(second.Take(), IsEmpty());
        EXPECT_THAT(third.Take(), ElementsAre("+a", "+b"));
    }
}

TEST_F(Querier, RefusesAnEmptyNameASecondStartAndAnyStartAfterExit) {
    Question nameless;
    EXPECT_EQ(mDNS_StartQuery(mResponder, nameless), kBadName);
    Question& question = Browse().question;
    EXPECT_EQ(mDNS_StartQuery(mResponder, question), kQuestionInUse);
    // Stopped first, so that the refusal below comes from the exit and not from the question being
    // in use.
    mDNS_StopQuery(mResponder, question);
    mDNS_StartExit(mResponder);
    EXPECT_EQ(mDNS_StartQuery(mResponder, question), kNotRunning);
}

}  // namespace
