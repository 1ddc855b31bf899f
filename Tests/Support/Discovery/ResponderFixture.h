#pragma once

#include <gtest/gtest.h>

#include "Support/Discovery/DnsBytes.h"
#include "Support/Discovery/FakePlatform.h"
#include "Vozureru/MulticastDNS/Responder.h"

namespace Support {

inline MulticastDNS::DomainName MakeName(std::string_view dotted) {
    return MulticastDNS::DomainName::FromText(dotted).value();
}

/// A responder whose event loop the test turns by hand.
class ResponderFixture : public testing::Test {
protected:
    void SetUp() override { Open(64); }
    void TearDown() override { mDNS_FinalExit(mResponder); }

    void Reopen(std::size_t cacheEntries) {
        mDNS_FinalExit(mResponder);
        Open(cacheEntries);
    }

    /// Hands over one datagram, and does all that it makes due.
    void Receive(Bytes packet, MulticastDNS::InterfaceId link = FakePlatform::kFirstLink,
                 u16 sourcePort = MulticastDNS::kPort) {
        mPlatform.Deliver(std::move(packet), link, sourcePort);
        EXPECT_EQ(mDNSPoll(mResponder, 0), MulticastDNS::kNoError);
        Pass(0);
    }

    /// Lets time pass, waking only at the times that the responder asks for.
    void Pass(MulticastDNS::Time ticks) {
        const MulticastDNS::Time end = mPlatform.GetTime() + ticks;
        for (MulticastDNS::Time next; (next = mDNS_Execute(mResponder)) <= end;)
            mPlatform.Advance(next - mPlatform.GetTime());
        mPlatform.Advance(end - mPlatform.GetTime());
    }

    FakePlatform mPlatform;
    MulticastDNS::Responder mResponder{"Tests"};

private:
    void Open(std::size_t cacheEntries) {
        mStorage.resize(cacheEntries);
        ASSERT_EQ(mDNS_Init(mResponder, mPlatform, mStorage), MulticastDNS::kNoError);
        SetUpInterfaceList(mResponder);
    }

    std::vector<MulticastDNS::CacheEntity> mStorage;
};

}  // namespace Support
