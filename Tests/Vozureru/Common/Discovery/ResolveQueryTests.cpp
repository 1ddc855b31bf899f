/*
 * Resolves a service instance to its address, port and text by feeding single records to the
 * responder and watching the callbacks. Starting a resolve hands over a query and an info
 * structure; each callback copies the info as it stands, so a test sees what the caller would have
 * seen at that moment. Most tests then count the callbacks that each record causes, since the
 * order of records decides when a result is complete.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "Support/Discovery/ResponderFixture.h"
#include "Vozureru/Common/Discovery/ResolveQuery.h"

namespace {

using namespace MulticastDNS;
using namespace Support;
using namespace Support::Dns;
using enum ServiceInfo::AddressType;

constexpr char kUnit[] = "u.s.local";
constexpr char kHost[] = "h.local";
constexpr InterfaceId kFirstLink = FakePlatform::kFirstLink;
constexpr InterfaceId kSecondLink = FakePlatform::kSecondLink;

class Resolve : public ResponderFixture {
protected:
    // Stops the query first, so a test can start it repeatedly. The info carries name and link in
    // and the result out, so both inputs are set afresh each time.
    Status Start(std::string_view name = kUnit) {
        mDNS_StopResolveService(mResponder, mQuery);
        mInfo.name = MakeName(name);
        mInfo.interfaceId = kAnyInterface;
        const auto note = [](Responder&, ResolveQuery& query) {
            static_cast<Resolve*>(query.context)->mReported = *query.info;
        };
        return mDNS_StartResolveService(mResponder, mQuery, mInfo, note, this);
    }

    /// The number of callbacks that one record brings about.
    u32 Hear(const Bytes& record, InterfaceId link = kFirstLink) {
        // Counts only callbacks made while the packet is being received, so an answer must not be
        // put off to a later pass.
        const u32 before = mQuery.answers;
        Receive(Response({record}), link);
        return mQuery.answers - before;
    }

    Bytes GetReportedAddress() const {
        return {mReported.address.begin(),
                mReported.address.begin() + (mReported.addressType == kIPv4 ? 4 : 16)};
    }

    const Bytes mTxt = Txt(kUnit, Hex("03 613d62"));
    ResolveQuery mQuery;
    ServiceInfo mInfo;
    ServiceInfo mReported;
};

TEST_F(Resolve, EndsWithTheIPv4AddressInEveryOrderOfAnswers) {
    std::vector<Bytes> records = {Srv(kUnit, kHost, 0x1234), mTxt, A(kHost, 0xC0000207),
                                  Aaaa(kHost)};
    // Permutations are complete only from sorted order; four records give 24 rounds. Each round
    // reopens the responder, so that nothing heard in the last one answers early.
    std::ranges::sort(records);
    do {
        Reopen(64);
        mReported = {};
        ASSERT_EQ(Start(), kNoError);
        for (const Bytes& record : records)
            Hear(record);
        EXPECT_EQ(GetReportedAddress(), Hex("c0000207"));
        // The port stays in network byte order: 0x1234 reads as 0x3412 on a little-endian machine.
        EXPECT_EQ(mReported.port, 0x3412);
        EXPECT_EQ(mReported.interfaceId, kFirstLink);
        EXPECT_EQ(Bytes(&mReported.txtData[0], &mReported.txtData[mReported.txtLength]),
                  Hex("03 613d62"));
    } while (std::ranges::next_permutation(records).found);
}

TEST_F(Resolve, CallsBackOnceAddressAndTxtAreKnownAndThenForChanges) {
    ASSERT_EQ(Start(), kNoError);
    EXPECT_EQ(Hear(Srv(kUnit, kHost, 1)), 0u);
    EXPECT_EQ(Hear(Aaaa(kHost)), 0u);
    EXPECT_EQ(Hear(Srv(kUnit, kHost, 2)), 0u);
    // The text was the last missing part, so the IPv6 address and the second port are reported
    // together. From here each change brings one callback, and an IPv4 address replaces the IPv6
    // one.
    EXPECT_EQ(Hear(mTxt), 1u);
    EXPECT_EQ(GetReportedAddress(), Hex("fe80 0000 0000 0000 0000 0000 0000 0007"));
    EXPECT_EQ(Hear(A(kHost, 1)), 1u);
    EXPECT_EQ(Hear(Txt(kUnit, Hex("00"))), 1u);
    // Host names compare without regard to case, so this is still the same host: its address stays
    // good and the new port is reported at once.
    EXPECT_EQ(Hear(Srv(kUnit, "H.local", 3)), 1u);
    EXPECT_EQ(mReported.port, 0x0300);

    Pass(2 * kTimeToLive * kOneSecond);
    EXPECT_EQ(mQuery.answers, 4u) << "removals are no answers";
}

TEST_F(Resolve, TakesATxtRecordOf2048BytesAndNoLonger) {
    ASSERT_EQ(Start(), kNoError);
    // With service and address known, the callback hangs on the text alone.
    Receive(Response({Srv(kUnit, kHost, 1), A(kHost, 1)}));
    EXPECT_EQ(Hear(Txt(kUnit, Bytes(2049, 1))), 0u);
    EXPECT_EQ(Hear(Txt(kUnit, Bytes(2048, 1))), 1u);
    EXPECT_EQ(mReported.txtLength, 2048);
}

TEST_F(Resolve, NeverPairsANewHostsPortWithTheOldHostsAddress) {
    ASSERT_EQ(Start(), kNoError);
    Receive(Response({Srv(kUnit, kHost, 1), A(kHost, 1)}));
    // A new host makes the known address void. Neither the text nor a new address of the old host
    // completes the result; only an address of the new host does.
    EXPECT_EQ(Hear(Srv(kUnit, "moved.local", 2)), 0u);
    EXPECT_EQ(Hear(mTxt), 0u);
    EXPECT_EQ(Hear(A(kHost, 2)), 0u);
    EXPECT_EQ(Hear(A("moved.local", 3)), 1u);
    EXPECT_EQ(GetReportedAddress(), Hex("00000003"));
}

TEST_F(Resolve, AsksForTheAddressWhereTheServiceWasHeard) {
    ASSERT_EQ(Start(), kNoError);
    Hear(Srv(kUnit, kHost, 1), kFirstLink);
    EXPECT_EQ(mQuery.aQuestion.key.interfaceId, kFirstLink);
    // A changed record moves the question to the link that it came from. The same record heard on
    // the other link as well widens the question to any interface.
    Hear(Srv(kUnit, kHost, 2), kSecondLink);
    EXPECT_EQ(mQuery.aQuestion.key.interfaceId, kSecondLink);
    Hear(Srv(kUnit, kHost, 2), kFirstLink);
    EXPECT_EQ(mQuery.aQuestion.key.interfaceId, kAnyInterface);
    EXPECT_EQ(mQuery.aaaaQuestion.key.interfaceId, kAnyInterface);
}

TEST_F(Resolve, AsksForNoIPv6AddressWithoutAnIPv6Interface) {
    mPlatform.interfaces = {{kFirstLink, false}};
    Reopen(64);
    ASSERT_EQ(Start(), kNoError);
    Receive(Response({Srv(kUnit, kHost, 1), mTxt}));
    Pass(kOneSecond / 2);
    const std::vector<FakePlatform::Sent> sent = mPlatform.GetHistory().sent;
    ASSERT_EQ(sent.size(), 1u);
    // One question for the host, type 1 (A) and class 1 (IN), and no second one of type 28 (AAAA).
    // Service and text were heard before any query for them went out.
    EXPECT_EQ(sent[0].packet, Hex("0000 0000 0001 0000 0000 0000  0168 056c6f63616c 00 0001 0001"));
}

TEST_F(Resolve, LeavesNothingRunningAfterAStopOrAFailedStart) {
    ASSERT_EQ(Start(), kNoError);
    Hear(Srv(kUnit, kHost, 1));
    mDNS_StopResolveService(mResponder, mQuery);
    // With no question left, the responder has no next event.
    EXPECT_EQ(mDNS_Execute(mResponder), kNever);

    EXPECT_EQ(Start(""), kBadName);
    EXPECT_EQ(mDNS_Execute(mResponder), kNever);
    // After a failed start the info holds no port of the service resolved before.
    EXPECT_EQ(mInfo.port, 0);
}

}  // namespace
