#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>

#include "DuviFramework/Utilities/System/Event.h"
#include "DuviFramework/Utilities/System/ThreadWorker.h"
#include "Support/ThreadTrap.h"
#include "Support/Threads.h"

namespace Duvi {

/// A worker made of functions, which counts the live ones.
class TestJob : public LThreadWorker {
public:
    using Action = std::function<void()>;

    static constexpr u32 kResult = 77;
    static inline std::atomic<int> gLiveCount = 0;

    explicit TestJob(Action action) : mAction(std::move(action)) { ++gLiveCount; }

    ~TestJob() override {
        mAction = nullptr;
        --gLiveCount;
    }

    u32 Run(const RCPtr<LRefCountedObject>&) override {
        mAction();
        return kResult;
    }

private:
    Action mAction;
};

inline RCPtr<LThreadWorker> MakeJob(TestJob::Action action) {
    return MakeRC<TestJob>(std::move(action));
}

/// Ignores every request to stop, and keeps its thread until that is terminated.
class DeafJob : public LThreadWorker {
public:
    u32 Run(const RCPtr<LRefCountedObject>&) override { trap.Enter(); }

    Support::ThreadTrap trap;
};

/// Shorter than the time after which a thread gives up a join, so that such a stall fails a test.
inline constexpr u32 kPromptMs = 40'000;

[[nodiscard]] inline bool Await(TrafficLight& light) {
    return light.Wait(kPromptMs) == WAIT_OBJECT_0;
}

[[nodiscard]] inline bool AwaitAllJobsReleased() {
    return Support::WaitUntil([] { return TestJob::gLiveCount == 0; }, kPromptMs);
}

/// Holds a thread at one point of its work until the test lets it go on.
struct Checkpoint {
    void Pass() {
        reached.Set();
        EXPECT_TRUE(Await(open));
    }

    TrafficLight reached;
    TrafficLight open;
};

}  // namespace Duvi
