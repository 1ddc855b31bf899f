#include <gtest/gtest.h>

#include <atomic>

#include "DuviFramework/ObjectBase/RCPtr.h"
#include "DuviFramework/Tracked.h"
#include "DuviFramework/Utilities/System/Event.h"
#include "Support/Threads.h"

class LMiscopied : public Duvi::LRefCountedObject {
public:
    Duvi::ConstRCPtr<LRefCountedObject> CreateCopy() const override {
        return Duvi::MakeRC<LTracked>();
    }
};

namespace Duvi {
namespace {

static_assert(sizeof(AtomicRCPtr<LTracked>) == sizeof(void*));

template <class Pointer>
class CountedPointer : public testing::Test {};
using Holders = testing::Types<RCPtr<LTracked>, AtomicRCPtr<LTracked>>;
TYPED_TEST_SUITE(CountedPointer, Holders);

TYPED_TEST(CountedPointer, SharesItsObjectUntilTheLastHolderGoes) {
    int destroyed = 0;
    TypeParam first = MakeRC<LTracked>(1, [&](int) { ++destroyed; });
    TypeParam second = first;
    second = *&second;
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetReferenceCount(), 2);

    first = nullptr;
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(second.Take()->GetReferenceCount(), 1);
    EXPECT_FALSE(second);
    EXPECT_EQ(destroyed, 1);
}

TYPED_TEST(CountedPointer, ASecondHolderOfAnUnshareableObjectGetsACopy) {
    const TypeParam first = MakeRC<LTracked>(7);
    first->SetUnshareable(true);
    TypeParam assigned;
    assigned = first;

    for (const TypeParam& other : {TypeParam(first), TypeParam(first.Get()), std::move(assigned)}) {
        EXPECT_NE(other, first);
        EXPECT_EQ(other->value, 7);
        EXPECT_EQ(other->GetReferenceCount(), 1);
        EXPECT_TRUE(other->IsShareable());
    }
    EXPECT_EQ(first->GetReferenceCount(), 1);
}

TYPED_TEST(CountedPointer, UnshareCopiesOnlyWhatOthersHold) {
    TypeParam first = MakeRC<LTracked>(7);
    const LTracked* const object = first.Get();
    first.Unshare();
    EXPECT_EQ(first.Get(), object);

    TypeParam second = first;
    second.Unshare();
    EXPECT_NE(second.Get(), object);
    EXPECT_EQ(first->GetReferenceCount(), 1);
    EXPECT_EQ(second->GetReferenceCount(), 1);
}

TEST(RCPtr, ACastToAnotherClassIsNullAndHoldsNothing) {
    const RCPtr<LRefCountedObject> object = MakeRC<LTracked>(3);
    EXPECT_FALSE(RCPtr<LEvent>(object));
    EXPECT_EQ(object->GetReferenceCount(), 1);
    EXPECT_EQ(ConstRCPtr<LTracked>(object)->value, 3);
}

TEST(RCPtr, AFailedCopyGivesItsReferenceBack) {
    const auto miscopied = MakeRC<LMiscopied>();
    miscopied->SetUnshareable(true);
    auto holder = MakeRC<LMiscopied>();
    EXPECT_EQ(MessageOf<std::logic_error>([&] { holder = miscopied; }),
              "Logic Error : class LMiscopied : "
              "Duvi::ConstRCPtr<class LMiscopied,class LMiscopied *>::Unshare : "
              R"(Device\DuviFramework\ObjectBase\RefCountedObject : Line 511)");
    EXPECT_FALSE(holder);
    EXPECT_EQ(miscopied->GetReferenceCount(), 1);

    const auto uncopyable = MakeRC<LEvent>();
    uncopyable->SetUnshareable(true);
    EXPECT_THROW(RCPtr<LEvent>{uncopyable}, std::logic_error);
    EXPECT_EQ(uncopyable->GetReferenceCount(), 1);
}

// A host's class that counts what reaches its own AddRef and Release.
class LCountsItsCalls : public LEvent {
public:
    i32 AddRef() override {
        ++calls;
        return LEvent::AddRef();
    }
    i32 Release() override {
        ++calls;
        return LEvent::Release();
    }

    int calls = 0;
};

// Naming the base's counting again overrides nothing: a virtual call still reaches the override.
class LNamesTheBaseCountingAgain : public LCountsItsCalls {
public:
    using LRefCountedObject::AddRef;
    using LRefCountedObject::Release;
};

TEST(RCPtr, EveryHolderCallsAnOverriddenCount) {
    const auto object = MakeRC<LCountsItsCalls>();
    const auto renamed = MakeRC<LNamesTheBaseCountingAgain>();
    const int before = object->calls;
    const int renamedBefore = renamed->calls;
    {
        const RCPtr<LEvent> base = object;
        const RCPtr<LEvent> second = base;
        const RCPtr<LCountsItsCalls> exact = object;
        const RCPtr<LNamesTheBaseCountingAgain> renamedExact = renamed;
    }
    EXPECT_EQ(object->calls, before + 6);
    EXPECT_EQ(object->GetReferenceCount(), 1);
    EXPECT_EQ(renamed->calls, renamedBefore + 2);
}

// A slow AddRef holds open the moment in which a writer could free the reader's object.
class LSlowToCount : public LTracked {
public:
    using LTracked::LTracked;

    i32 AddRef() override {
        for (int i = 0; i < 20; ++i)
            YieldProcessor();
        return LTracked::AddRef();
    }
};

TEST(RCPtr, AnAtomicHolderIsCopiedSafelyWhileOthersReplaceIt) {
    constexpr int kRounds = 50'000;
    constexpr int kValue = 42;
    std::atomic<int> alive = 0;
    const auto make = [&] {
        ++alive;
        return MakeRC<LSlowToCount>(kValue, [&](int) { --alive; });
    };

    AtomicRCPtr<LSlowToCount> shared = make();
    Support::RunOnThreads(4, [&](int thread) {
        for (int i = 0; i < kRounds; ++i) {
            if (thread % 2 == 0) {
                shared = make();
            } else {
                const RCPtr<LSlowToCount> copy = shared;
                ASSERT_EQ(copy->value, kValue);
            }
        }
    });
    EXPECT_EQ(alive, 1);
    shared = nullptr;
    EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace Duvi
