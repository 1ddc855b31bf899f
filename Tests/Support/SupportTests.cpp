// A fixture that quietly does nothing would let other tests pass for no reason.

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "Support/ByteMutator.h"
#include "Support/GuardedBuffer.h"
#include "Support/Hex.h"
#include "Support/ProcessProbes.h"
#include "Support/Threads.h"

namespace Support {
namespace {

TEST(Support, GuardedBufferEndsAtUnreadableMemory) {
    GuardedBuffer buffer(0);
    for (const std::size_t size : {0, 3, 4096, 10'000, 1}) {
        const auto bytes = buffer.Assign(Bytes(size, 7));
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), Bytes(size, 7));
        EXPECT_TRUE(IsBadReadPtr(bytes.data() + size, 1)) << size;
    }
}

TEST(Support, HexTakesOnlyWholeBytes) {
    EXPECT_EQ(Hex(" 01 fF7a\n"), (Bytes{0x01, 0xFF, 0x7A}));
    for (const char* typo : {"1", "1 23", "0g", "0x10"})
        EXPECT_THROW(Hex(typo), std::invalid_argument) << typo;
}

TEST(Support, MutatorGivesVariedDamageThatItsSeedRepeats) {
    const Bytes sound = Hex("00 11 22 33 44 55 66 77 88 99 aa bb");
    ByteMutator first(1), second(1);
    std::set<Bytes> seen;
    for (int round = 0; round < 1000; ++round)
        ASSERT_EQ(*seen.insert(first.Mutate(sound)).first, second.Mutate(sound));
    EXPECT_GT(seen.size(), 500u);
}

TEST(Support, ProbesSeeAHandleAndAThreadComeAndGo) {
    const int handles = CountOpenHandles();
    Duvi::UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    EXPECT_EQ(CountOpenHandles(), handles + 1);
    event.Reset();
    EXPECT_EQ(CountOpenHandles(), handles);

    const int threads = CountThreads();
    RunOnThreads(1, [&](int) { EXPECT_EQ(CountThreads(), threads + 1); });
    EXPECT_TRUE(WaitUntil([&] { return CountThreads() == threads; }));
}

// A leak counts even where the handles opened before it have been closed again: in one run, or
// scattered among open ones, and then more of them in all than the longest run that the count
// looks past.
TEST(Support, HandleProbeCountsHandlesAboveClosedOnes) {
    const struct {
        const char* closed;
        int opened;
        bool (*keeps)(int index, int opened);
    } kLayouts[] = {
        {"all but the last", 600, [](int index, int opened) { return index == opened - 1; }},
        {"every other", 2100, [](int index, int) { return index % 2 == 1; }},
    };
    for (const auto& [closed, opened, keeps] : kLayouts) {
        SCOPED_TRACE(closed);
        const int handles = CountOpenHandles();
        std::vector<Duvi::UniqueHandle> events(opened);
        for (auto& event : events)
            event.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        EXPECT_EQ(CountOpenHandles(), handles + opened);
        int kept = 0;
        for (int index = 0; index < opened; ++index) {
            if (keeps(index, opened))
                ++kept;
            else
                events[index].Reset();
        }
        EXPECT_EQ(CountOpenHandles(), handles + kept);
    }
}

TEST(Support, AThreadsExceptionReachesTheTest) {
    EXPECT_THROW(RunOnThreads(2, [](int) { throw std::range_error(""); }), std::range_error);
}

}  // namespace
}  // namespace Support
