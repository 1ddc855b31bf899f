#include <gmock/gmock.h>

#include "Support/ByteMutator.h"
#include "Support/Discovery/DnsBytes.h"
#include "Support/Discovery/FakePlatform.h"
#include "Support/Discovery/Units.h"
#include "Support/Threads.h"

namespace {

using namespace Support;
using namespace Support::Dns;
using MulticastDNS::kOneSecond;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr char kService[] = "_rozevar-device._tcp.local";

/// The records of a unit that has a host of its own name.
struct Unit {
    std::string GetInstance() const { return name + "." + kService; }
    std::string GetHost() const { return name + ".local"; }

    Bytes Pointer(u32 timeToLive = kTimeToLive) const {
        return Ptr(kService, GetInstance(), timeToLive);
    }
    Bytes Service() const { return Srv(GetInstance(), GetHost(), port); }
    Bytes Text() const {
        return Txt(GetInstance(),
                   Counted({"device-name=" + name, "device-product-guid=" + product}));
    }
    Bytes Address() const { return A(GetHost(), address); }
    Bytes Announcement() const { return Response({Pointer(), Service(), Text(), Address()}); }

    std::string name;
    std::string product = kWantedProduct;
    u32 address = 0xC0000207;
    u16 port = 51000;
};

class DiscoveryClient : public testing::Test {
protected:
    /// Returns the names that are listed afterwards.
    std::vector<std::string> Hear(Bytes packet) {
        mPlatform->Deliver(std::move(packet));
        return Pass(0);
    }

    std::vector<std::string> Pass(MulticastDNS::Time ticks) {
        mPlatform->Advance(ticks);
        mPlatform->WaitUntilIdle();
        return ListUnitNames(*mClient);
    }

    void Recreate(const std::vector<const char*>& products = {kWantedProduct}) {
        mClient = nullptr;
        mPlatform = std::make_shared<FakePlatform>();
        mClient = CreateClient(mPlatform, products);
    }

    std::shared_ptr<FakePlatform> mPlatform = std::make_shared<FakePlatform>();
    Duvi::RCPtr<LNetworkDiscoveryClient> mClient = CreateClient(mPlatform);
    const Unit mA{"a"};
    const Unit mB{"b"};
};

TEST_F(DiscoveryClient, BrowsesAndFindsAUnitThatGivesItsIPv6AddressFirst) {
    Pass(120);
    EXPECT_EQ(mPlatform->GetHistory().sent.at(0).packet,
              Join({Hex("0000 0000 0001 0000 0000 0000"), Name(kService), Hex("000c 0001")}));

    ASSERT_THAT(Hear(CompressedAnnouncement()), ElementsAre("Desk"));
    EXPECT_EQ(ListUnits(*mClient)[0].GetIPAddress(), 0xC0000207u);
    EXPECT_EQ(ListUnits(*mClient)[0].GetPort(), 51000u);
}

TEST_F(DiscoveryClient, FilterIsCaseSensitiveAndAcceptsNothingWhenEmpty) {
    const std::pair<std::vector<const char*>, std::size_t> kFilters[] = {
        {{kOtherProduct, kWantedProduct}, 1},
        {{kOtherProduct}, 0},
        {{"00112233445566778899aabbccddeeff"}, 0},
        {{}, 0},
    };
    for (const auto& [filter, found] : kFilters) {
        Recreate(filter);
        EXPECT_THAT(Hear(mA.Announcement()), SizeIs(found));
        EXPECT_EQ(mClient->GetReferenceCount(), 1);
    }
}

TEST_F(DiscoveryClient, WaitsForAPortAndANonEmptyTxtRecord) {
    Recreate({kWantedProduct, "00000000000000000000000000000000"});
    Hear(Response({mA.Pointer(), Srv(mA.GetInstance(), mA.GetHost(), 0), mA.Text(), mA.Address()}));
    EXPECT_THAT(
        Hear(Response({mB.Pointer(), mB.Service(), Txt(mB.GetInstance(), {}), mB.Address()})),
        IsEmpty());
    EXPECT_THAT(Hear(Response({mB.Text(), mA.Service()})), ElementsAre("b", "a"));
}

TEST_F(DiscoveryClient, UnitLeavesAtItsGoodbyeOrExpiry) {
    Hear(mA.Announcement());
    EXPECT_THAT(Hear(mB.Announcement()), ElementsAre("a", "b"));
    Hear(Response({Unit{"A"}.Pointer(kGoodbye)}));
    EXPECT_THAT(Pass(kOneSecond), ElementsAre("b"));
    EXPECT_THAT(Pass(kTimeToLive * kOneSecond), IsEmpty());
}

TEST_F(DiscoveryClient, UnitWithdrawnWhilePendingIsStillResolvedAndNeverListedTwice) {
    Hear(Response({mA.Pointer(), mB.Pointer()}));
    Hear(Response({mA.Pointer(kGoodbye), mB.Pointer(kGoodbye)}));
    Pass(kOneSecond);
    EXPECT_THAT(Hear(Response({mA.Service(), mA.Text(), mA.Address()})), ElementsAre("a"));
    EXPECT_THAT(Hear(mA.Announcement()), ElementsAre("a"));
    EXPECT_THAT(Hear(mB.Announcement()), ElementsAre("a", "b"));
}

TEST_F(DiscoveryClient, FindsMoreUnitsThanTheCacheHoldsEachOnce) {
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 100; ++i)
            mPlatform->Deliver(Unit{std::to_string(i)}.Announcement());
        EXPECT_THAT(Pass(0), SizeIs(100));
    }
}

TEST_F(DiscoveryClient, FloodFillsNeitherListBeyondItsLimit) {
    constexpr u32 kLimit = LNetworkDiscoveryClient::kMaxUnits;
    for (u32 i = 0; i < kLimit + 5; ++i)
        mPlatform->Deliver(Response({Unit{"mute" + std::to_string(i)}.Pointer()}));
    Pass(0);
    EXPECT_EQ(mClient->GetInternalReferenceCount(), i32{kLimit});
    EXPECT_THAT(Hear(mA.Announcement()), ElementsAre("a"));

    mClient->StopAllResolves();
    EXPECT_EQ(mClient->GetReferenceCount(), 1);
    for (u32 i = 0; i < kLimit; ++i)
        mPlatform->Deliver(Unit{std::to_string(i)}.Announcement());
    EXPECT_THAT(Pass(0), SizeIs(kLimit));
}

TEST_F(DiscoveryClient, ResolveAgainTakesEveryUnitWithTheValueAddressAndPort) {
    const Unit otherPort{.name = "port", .port = 1};
    const Unit otherAddress{.name = "address", .address = 1};
    for (const Unit& unit : {mA, mB, otherPort, otherAddress})
        Hear(unit.Announcement());
    // Only the browse records are kept alive, so a new resolve must wait for the network.
    Pass((kTimeToLive - 1) * kOneSecond);
    Hear(Response({mA.Pointer(), mB.Pointer(), otherPort.Pointer(), otherAddress.Pointer()}));
    Pass(kOneSecond);

    Duvi::DeviceIdentifier otherValue = ListUnits(*mClient)[0];
    otherValue.SetInstanceIndex(1);
    mClient->ResolveAgain(otherValue);
    EXPECT_THAT(Pass(0), SizeIs(4));

    mClient->ResolveAgain(ListUnits(*mClient)[0]);
    EXPECT_THAT(Pass(0), ElementsAre("port", "address"));
    EXPECT_THAT(Hear(Unit{.name = "b", .address = 9}.Announcement()),
                ElementsAre("port", "address", "b"));
    EXPECT_EQ(ListUnits(*mClient)[2].GetIPAddress(), 9u);
}

TEST_F(DiscoveryClient, UpdateOverwritesTheFirstUnitWithTheValue) {
    Hear(mA.Announcement());
    Hear(mB.Announcement());
    Duvi::DeviceIdentifier record = ListUnits(*mClient)[1];
    record.SetName(L"renamed");
    EXPECT_TRUE(mClient->UpdateDevice(record));
    EXPECT_FALSE(mClient->UpdateDevice({}));
    EXPECT_THAT(Pass(0), ElementsAre("renamed", "b"));
}

TEST_F(DiscoveryClient, IsNullWhileAnotherLivesOrTheNetworkFails) {
    const auto other = std::make_shared<FakePlatform>();
    Hear(Response({mA.Pointer()}));
    EXPECT_FALSE(CreateClient(other));
    EXPECT_THAT(Hear(mA.Announcement()), ElementsAre("a"));

    mClient = nullptr;
    other->openResult = MulticastDNS::kNetworkError;
    EXPECT_FALSE(CreateClient(other));
}

TEST_F(DiscoveryClient, IsGoneOnceReleasedWhateverTheEventLoopIsDoing) {
    std::vector<Bytes> traffic;
    for (int i = 0; i < 40; ++i) {
        const Unit unit{std::to_string(i), i % 2 ? kWantedProduct : kOtherProduct};
        traffic.push_back(i % 4 == 0 ? Response({unit.Pointer()}) : unit.Announcement());
    }
    for (std::size_t round = 0; round < 300; ++round) {
        Recreate();
        Duvi::RCPtr<LNetworkDiscoveryClient> holders[] = {mClient, mClient.Take()};
        RunOnThreads(2, [&](int index) {
            for (std::size_t i = index; i < round % traffic.size(); i += 2)
                mPlatform->Deliver(traffic[i]);
            holders[index] = nullptr;
        });
        ASSERT_EQ(mPlatform.use_count(), 1) << round;
    }
}

TEST_F(DiscoveryClient, CallsFromOtherThreadsNeverDeadlockWithAnswers) {
    Hear(mA.Announcement());
    const Duvi::DeviceIdentifier record = ListUnits(*mClient).at(0);
    RunOnThreads(3, [&](int index) {
        for (int i = 0; i < 500; ++i) {
            mPlatform->Deliver(Unit{std::to_string((i + index) % 20)}.Announcement());
            mClient->ResolveAgain(record);
            mClient->UpdateDevice(record);
            if (ListUnits(*mClient).empty() && i % 50 == 0)
                mClient->StopAllResolves();
        }
    });
    EXPECT_THAT(Hear(mB.Announcement()), Contains("b"));
}

TEST_F(DiscoveryClient, Survives200000DamagedPackets) {
    const Bytes originals[] = {
        CompressedAnnouncement(),
        mA.Announcement(),
        Response({mA.Pointer(kGoodbye), mA.Service(), Aaaa(mA.GetHost())}),
        Response(
            {mA.Pointer(), mA.Service(), mA.Address(),
             Txt(mA.GetInstance(), Counted({"device-instance-guid=0000000000000000AABBCCDDEEFF1234",
                                            "device-instance-location=01:02:03:04:05:06",
                                            "device-instance-index=0102", "device-vendor-id=V"}))}),
    };
    ByteMutator mutator(5353);
    std::size_t found = 0;
    for (int batch = 0; batch < 2000; ++batch) {
        if (batch % 100 == 0)
            Recreate();
        for (int i = 0; i < 100; ++i)
            mPlatform->Deliver(mutator.Mutate(originals[mutator.Below(std::size(originals))]));
        found += Pass(kOneSecond / 2).size();
    }
    EXPECT_GT(found, 0u) << "some of the damage must get past the parser";
    EXPECT_THAT(Hear(Unit{"sound"}.Announcement()), Contains("sound"));
}

}  // namespace
