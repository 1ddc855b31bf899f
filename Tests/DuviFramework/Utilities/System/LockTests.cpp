/*
 * Checks mutual exclusion for both lock classes with one typed test, then the reset behaviour and
 * waiter count of the events. The numeric results are those of the Windows wait functions: 0 for a
 * wait that succeeded and 258 for a timeout.
 */
#include <gtest/gtest.h>

#include <thread>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "DuviFramework/Utilities/System/Event.h"
#include "DuviFramework/Utilities/System/LightMutex.h"
#include "Support/Threads.h"

namespace Duvi {
namespace {

template <class Lock>
class Locks : public testing::Test {};
using LockTypes = testing::Types<LightMutex, Mutex>;
TYPED_TEST_SUITE(Locks, LockTypes);

TYPED_TEST(Locks, AdmitOneThreadAtATimeAndForgetNoWaiter) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 5'000;
    TypeParam mutex;
    int count = 0;
    Support::RunOnThreads(kThreads, [&](int) {
        for (int i = 0; i < kRounds; ++i) {
            const typename TypeParam::ScopedLock lock(&mutex);
            // The counter is deliberately not atomic. Yielding between the read and the write
            // gives a second thread inside the lock time to read the same value, and the total
            // would then fall short of 4 * 5000 = 20000.
            const int before = count;
            if (i % 100 == 0)
                SwitchToThread();
            count = before + 1;
        }
    });
    EXPECT_EQ(count, kThreads * kRounds);
}

TEST(Event, AutoResetLetsOneWaitPassAndALightLetsAll) {
    LEvent event(false);
    EXPECT_EQ(event.Wait(0), 258u);
    EXPECT_TRUE(event.Set());
    EXPECT_EQ(event.Wait(0), 0u);
    EXPECT_EQ(event.Wait(0), 258u);

    TrafficLight light;
    EXPECT_FALSE(light.TryWait());
    light.Set();
    EXPECT_TRUE(light.TryWait());
    EXPECT_EQ(light.Wait(0), 0u);
    light.Reset();
    EXPECT_FALSE(light.TryWait());
}

TEST(Event, CountsItsWaiters) {
    Event event(true);
    std::thread waiter([&] { EXPECT_EQ(event.Wait(INFINITE), 0u); });
    // Set only follows once the other thread is counted as waiting, so the count is seen at 1
    // before it drops to 0.
    EXPECT_TRUE(Support::WaitUntil([&] { return event.GetWaiterCount() == 1; }));
    event.Set();
    waiter.join();
    EXPECT_FALSE(event.HasWaiters());
}

}  // namespace
}  // namespace Duvi
