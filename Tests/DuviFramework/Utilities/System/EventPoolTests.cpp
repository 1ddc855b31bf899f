/*
 * Exercises a pool that callers wait on themselves, and one whose own thread waits and reports
 * each set event through a callback. The fixture passes itself as the callback's context, and the
 * callback publishes the event in an atomic pointer that AwaitReport polls and clears. Tests that
 * need something done on the pool's thread put it in mInCallback before they set an event.
 */
#include <memory>
#include <vector>

#include "DuviFramework/Utilities/System/EventPool.h"
#include "DuviFramework/Utilities/System/EventPoolEx.h"
#include "DuviFramework/Utilities/System/TestJobs.h"

namespace Duvi {
namespace {

TEST(EventPool, WaitTakesTheFirstSetEvent) {
    EventPool pool(3);
    // The events are set in the opposite order to show that the lowest index wins. Each wait uses
    // its event up, so the third one finds nothing.
    pool.GetEvent(2)->Set();
    pool.GetEvent(1)->Set();
    for (const i32 expected : {1, 2, -1})
        EXPECT_EQ(pool.Wait(0), expected);
    // An empty pool returns at once, even without a time limit.
    EXPECT_EQ(EventPool(0).Wait(INFINITE), -1);
}

class EventPoolEx : public testing::Test {
protected:
    static void OnEvent(void* context, const RCPtr<LEvent>& event) {
        auto& self = *static_cast<EventPoolEx*>(context);
        if (self.mInCallback)
            self.mInCallback();
        // Stored last, so a test that has seen the report knows that mInCallback has returned.
        self.mReported = event.Get();
    }

    const LEvent* AwaitReport() {
        EXPECT_TRUE(Support::WaitUntil([&] { return mReported != nullptr; }, kPromptMs));
        return mReported.exchange(nullptr);
    }

    TestJob::Action mInCallback;
    std::atomic<const LEvent*> mReported = nullptr;
    // Declared last and so destroyed first, while the members that the callback uses still exist.
    std::unique_ptr<LEventPoolEx> mPool = std::make_unique<LEventPoolEx>(&OnEvent, this);
};

TEST_F(EventPoolEx, ReportsUpToSixtyThreeEventsUntilTheyAreRemoved) {
    std::vector<RCPtr<LEvent>> events;
    while (const RCPtr<LEvent> event = mPool->AddEvent())
        events.push_back(event);
    // Windows waits for at most 64 objects at once, and index 0 is the pool's control event.
    ASSERT_EQ(events.size(), 63u);
    events.back()->Set();
    EXPECT_EQ(AwaitReport(), events.back().Get());

    EXPECT_EQ(mPool->RemoveEvent(events[0]), 0);
    EXPECT_EQ(mPool->RemoveEvent(events[0]), E_INVALIDARG);
    EXPECT_EQ(mPool->RemoveEvent(nullptr), E_INVALIDARG);
    events[0]->Set();
    // Removal moved the others down, so index 1 is now events[1] and index 63 is out of range.
    EXPECT_TRUE(mPool->SetEvent(1));
    EXPECT_EQ(AwaitReport(), events[1].Get());
    EXPECT_EQ(events[0]->Wait(0), WAIT_OBJECT_0);
    EXPECT_FALSE(mPool->SetEvent(63));
    EXPECT_TRUE(mPool->AddEvent());
}

TEST_F(EventPoolEx, AControlEventWithNothingPendingDoesNothing) {
    const RCPtr<LEvent> event = mPool->AddEvent();
    EXPECT_TRUE(mPool->SetEvent(0));
    event->Set();
    EXPECT_EQ(AwaitReport(), event.Get());
}

TEST_F(EventPoolEx, ChangesFailOnceTheThreadHasEnded) {
    TrafficLight exiting;
    mInCallback = [&] {
        exiting.Set();
        ExitThread(0);
    };
    const RCPtr<LEvent> event = mPool->AddEvent();
    event->Set();
    ASSERT_TRUE(Await(exiting));
    EXPECT_FALSE(mPool->AddEvent());
    EXPECT_EQ(mPool->RemoveEvent(event), E_FAIL);
}

TEST_F(EventPoolEx, TheCallbackCannotChangeThePoolButMayDestroyIt) {
    mInCallback = [&] {
        EXPECT_FALSE(mPool->AddEvent());
        // The callback goes on after this, but touches only the fixture, which outlives the pool.
        mPool.reset();
    };
    const RCPtr<LEvent> event = mPool->AddEvent();
    event->Set();
    EXPECT_EQ(AwaitReport(), event.Get());
}

}  // namespace
}  // namespace Duvi
