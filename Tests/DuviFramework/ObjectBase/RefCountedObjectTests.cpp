#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "DuviFramework/ObjectBase/Exception.h"
#include "DuviFramework/ObjectBase/RefCountedObject.h"
#include "DuviFramework/ObjectBase/TypeName.h"
#include "DuviFramework/Tracked.h"
#include "DuviFramework/Utilities/Storage/StringT.h"
#include "DuviFramework/Utilities/System/Event.h"
#include "Support/Threads.h"

namespace Duvi {
namespace {

struct Tally {
    std::atomic<int> hooks = 0;
    std::atomic<int> destroyed = 0;
};

// Holds itself, as an owner is held by its worker.
class LOwner : public virtual LRefCountedObject {
public:
    explicit LOwner(Tally& tally, bool childLetsGoFirst = false)
        : mTally(tally), mChildLetsGoFirst(childLetsGoFirst) {}
    ~LOwner() override { ++mTally.destroyed; }

    void StartChild() {
        mChildsReference = RCPtr<LOwner>(this);
        AddInternalReference();
    }

    i32 ReleaseInternalReferences() override {
        ++mTally.hooks;
        if (mChildLetsGoFirst) {
            // Its reference still counts as internal, so on its own this release would look like
            // that of the last outside holder.
            mChildsReference = nullptr;
            RemoveInternalReference();
        } else {
            RemoveInternalReference();
            mChildsReference = nullptr;
        }
        return LRefCountedObject::ReleaseInternalReferences();
    }

private:
    Tally& mTally;
    const bool mChildLetsGoFirst;
    RCPtr<LOwner> mChildsReference;
};

TEST(RefCountedObject, TheLastOutsideReferenceBreaksTheCycle) {
    Tally tally;
    auto* owner = new LOwner(tally);
    EXPECT_EQ(owner->AddRef(), 1);
    owner->StartChild();
    EXPECT_EQ(owner->AddRef(), 3);
    EXPECT_EQ(owner->LRefCountedObject::ReleaseInternalReferences(), E_FAIL);

    EXPECT_EQ(owner->Release(), 2);
    EXPECT_EQ(tally.hooks, 0);
    EXPECT_EQ(owner->Release(), 0);
    EXPECT_EQ(tally.hooks, 1);
    EXPECT_EQ(tally.destroyed, 1);
}

TEST(RefCountedObject, TheHookRunsOnceWhicheverOrderTheChildLetsGoIn) {
    for (const bool childLetsGoFirst : {false, true}) {
        SCOPED_TRACE(childLetsGoFirst);
        Tally tally;
        MakeRC<LOwner>(tally, childLetsGoFirst)->StartChild();
        EXPECT_EQ(tally.hooks, 1);
        EXPECT_EQ(tally.destroyed, 1);
    }
}

TEST(RefCountedObject, ThreadsDroppingTheLastReferencesTogetherStillBreakTheCycle) {
    constexpr int kOwners = 100'000;
    constexpr int kMeetEvery = 1'000;
    constexpr int kMostSpins = 2'000;
    Tally tally;
    std::vector<RCPtr<LOwner>> holders[2];
    for (int i = 0; i < kOwners; ++i) {
        holders[0].push_back(MakeRC<LOwner>(tally));
        holders[1].push_back(holders[0].back());
        holders[0].back()->StartChild();
    }

    std::atomic<int> progress[2] = {-1, -1};
    Support::RunOnThreads(2, [&](int thread) {
        for (int i = 0; i < kOwners; ++i) {
            // The threads meet in earnest now and then. In between they stay abreast for as long
            // as both have a processor, so that a busy machine doesn't make the test crawl.
            progress[thread] = i;
            while (i % kMeetEvery == 0 && progress[1 - thread] < i)
                YieldProcessor();
            for (int spins = 0; spins < kMostSpins && progress[1 - thread] < i; ++spins)
                continue;
            holders[thread][i] = nullptr;
        }
    });
    EXPECT_EQ(tally.hooks, kOwners);
    EXPECT_EQ(tally.destroyed, kOwners);
}

TEST(RefCountedObject, AnObjectRevivedDuringItsFinalReleaseGetsAnother) {
    class LRevived : public LRefCountedObject {
    public:
        LRevived(RCPtr<LRevived>& rescuer, int& passes) : mRescuer(rescuer), mPasses(passes) {
            LockOnFinalRelease();
        }

        void OnFinalRelease() override {
            EXPECT_TRUE(IsFinalReleaseConfirmed());
            if (++mPasses == 1)
                mRescuer = RCPtr<LRevived>(this);
        }

    private:
        RCPtr<LRevived>& mRescuer;
        int& mPasses;
    };

    int passes = 0;
    RCPtr<LRevived> rescuer;
    std::ignore = MakeRC<LRevived>(rescuer, passes);
    ASSERT_TRUE(rescuer);
    EXPECT_EQ(rescuer->GetReferenceCount(), 1);
    rescuer = nullptr;
    EXPECT_EQ(passes, 2);
}

TEST(RefCountedObject, WhatAClassDoesNotSupportThrowsItsMessage) {
    const auto event = MakeRC<LEvent>();
    const auto second = event;
    const std::string file = R"( : Device\DuviFramework\ObjectBase\RefCountedObject : )";

    EXPECT_EQ(MessageOf<Exception<std::logic_error>>([&] { event->Undo(); }),
              "Logic Error : Undo() not implemented for RefCountedObject : "
              "Duvi::LRefCountedObject::Undo" +
                  file + "Line 170");
    EXPECT_EQ(MessageOf<Exception<std::logic_error>>([&] { event->CreateCopy(); }),
              "Logic Error : CreateCopy() not implemented for RefCountedObject : "
              "Duvi::LRefCountedObject::CreateCopy" +
                  file + "Line 305");
    EXPECT_EQ(MessageOf<Exception<std::domain_error>>(
                  [&] { event->LRefCountedObject::operator=(*second); }),
              "Domain Error : Invalid Assignment of RefCountedObject : "
              "Duvi::LRefCountedObject::operator =" +
                  file + "Line 23");
    EXPECT_EQ(MessageOf<Exception<std::runtime_error>>([&] { event->SetUnshareable(true); }),
              "Runtime Error : Duvi::LRefCountedObject::SetUnshareable" + file + "Line 31");
    EXPECT_TRUE(event->IsShareable());
    EXPECT_STREQ(event->ToString().GetText(),
                 L"LRefCountedObject::ToString() not overridden. Returning TypeName: "
                 L"class Duvi::LEvent");
}

TEST(Exception, IsCaughtAsEitherBase) {
    EXPECT_THROW(Exception<std::out_of_range>::Throw("text"), std::logic_error);
    try {
        Exception<std::out_of_range>::Throw(std::string("text"));
    } catch (const ExceptionBase& error) {
        EXPECT_STREQ(error.What(), "text");
    }
}

TEST(TypeName, SpellsNestedTemplatesAsMessagesDo) {
    EXPECT_EQ(GetMethodName(typeid(ConstRCPtr<LTrafficLight>), "Unshare"),
              "Duvi::ConstRCPtr<class Duvi::LWrapper<class Duvi::TrafficLight,"
              "class Duvi::LRefCountedObject>,class Duvi::LWrapper<class Duvi::TrafficLight,"
              "class Duvi::LRefCountedObject> *>::Unshare");
    EXPECT_EQ(GetTypeName(typeid(WideString)), "class Duvi::StringT<wchar_t,char>");
    EXPECT_EQ(GetTypeName(typeid(LExactBuffer)),
              "class Duvi::LBufferT<1,0,8,char *,&Duvi::GetSystemAllocator>");
}

}  // namespace
}  // namespace Duvi
