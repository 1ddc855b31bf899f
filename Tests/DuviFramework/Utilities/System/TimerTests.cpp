#include <windows.h>

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <limits>

#include "DuviFramework/Utilities/System/Timer.h"
#include "DuviFramework/Utilities/System/WordAccess.h"
#include "Support/Threads.h"

namespace Duvi {
namespace {

bool WaitForTheClockToAdvance(i64 microseconds) {
    const i64 start = Timer::GetMicroseconds();
    return Support::WaitUntil([&] { return Timer::GetMicroseconds() - start >= microseconds; });
}

TEST(Timer, ConvertsTheLargestCountsExactly) {
    constexpr i64 kLargest = std::numeric_limits<i64>::max();
    EXPECT_EQ(Timer::ToMicroseconds(kLargest, 10'000'000), kLargest / 10);
    EXPECT_EQ(Timer::ToMicroseconds(kLargest, 3'000'000'000), kLargest / 3000);
    EXPECT_EQ(Timer::ToMicroseconds(5, 3), 1'666'666);
}

TEST(Timer, CountsMicrosecondsFromItsFirstUse) {
    FILETIME created, now, unused;
    GetProcessTimes(GetCurrentProcess(), &created, &unused, &unused, &unused);
    Support::RunOnThreads(4, [](int) { EXPECT_GE(Timer::GetMicroseconds(), 0); });

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForTheClockToAdvance(100'000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(99));

    const i64 reading = Timer::GetMicroseconds();
    GetSystemTimeAsFileTime(&now);
    const i64 processAge = (std::bit_cast<i64>(now) - std::bit_cast<i64>(created)) / 10;
    EXPECT_LT(reading, processAge + 1'000'000);
}

TEST(Stopwatch, GrowsOnlyWhileRunning) {
    Stopwatch watch;
    ASSERT_TRUE(WaitForTheClockToAdvance(1000));
    EXPECT_EQ(watch.GetElapsedMicroseconds(), 0);

    const i64 before = Timer::GetMicroseconds();
    watch.Start();
    ASSERT_TRUE(WaitForTheClockToAdvance(1000));
    EXPECT_GE(watch.GetElapsedMicroseconds(), 1000);
    watch.Stop();
    const i64 elapsed = watch.GetElapsedMicroseconds();
    EXPECT_GE(elapsed, 1000);
    EXPECT_LE(elapsed, Timer::GetMicroseconds() - before);

    ASSERT_TRUE(WaitForTheClockToAdvance(1000));
    EXPECT_EQ(watch.GetElapsedMicroseconds(), elapsed);
}

TEST(WordAccess, ExchangeReturnsThePreviousValue) {
    u32 word;
    WriteWord(&word, 1);
    EXPECT_EQ(ExchangeWord(&word, 2), 1u);
    EXPECT_EQ(ReadWord(&word), 2u);
}

}  // namespace
}  // namespace Duvi
