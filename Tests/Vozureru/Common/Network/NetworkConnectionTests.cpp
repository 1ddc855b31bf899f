#include <algorithm>
#include <map>
#include <thread>

#include "NetworkTestHelpers.h"
#include "Support/HeapCalls.h"
#include "Support/PlainSocket.h"
#include "Support/ProcessProbes.h"
#include "Vozureru/Common/Network/NetworkConnection.h"
#include "Vozureru/Common/Network/PortExchange.h"
#include "Vozureru/Common/Network/UnitValues.h"

using namespace Support;
using Duvi::RCPtr;
using testing::ElementsAre;
using testing::Gt;
using testing::IsEmpty;
using testing::Pair;
using Wire::Encode;
using Wire::Join;
using Wire::Message;

namespace {

using Connection = RCPtr<LNetworkConnection>;

struct Delivery {
    bool operator==(const Delivery&) const = default;

    u32 channel;
    u32 sequence;
    Bytes payload;
    i32 n = 0;
};

class LListener : public LNetworkConnectionCallbackInterface {
public:
    void OnReceive(const Connection& connection, const RCPtr<Duvi::LIBuffer>& payload, u32 channel,
                   u32 sequence, i32 n) override {
        if (beforeEach)
            beforeEach(connection);
        deliveries.Add({channel, sequence, ToBytes(payload->GetBytes()), n});
    }

    void OnError(const Connection&, NetworkError error) override {
        errors.Add(error);
        if (afterError)
            afterError();
    }

    std::function<void(const Connection&)> beforeEach;
    std::function<void()> afterError;
    Inbox<Delivery> deliveries;
    Inbox<NetworkError> errors;
};

// The test plays the unit by hand, on plain sockets.
class NetworkConnection : public testing::Test {
protected:
    ~NetworkConnection() override { Finish(); }

    // Returns the hello, to which `answer` is the answer.
    Bytes Create(u32 mode, const Bytes& answer = {}) {
        const std::jthread creator([&] {
            LNetworkConnection::Create(mConnection, kLoopback, mListening.GetPort(), mode);
        });
        mTcp = mListening.Accept();
        const Bytes hello = mTcp.ReceiveExactly(mode == 2 ? 18 : 16);
        if (!answer.empty())
            mTcp.Send(answer);
        return hello;
    }

    void OpenMode2() {
        const Bytes hello = Create(2, Wire::PortExchange(mUdp.GetPort()));
        const auto port = static_cast<u16>(hello.at(16) | hello.at(17) << 8);
        EXPECT_EQ(hello, Wire::PortExchange(port));
        mUdp.Connect(port);
        ASSERT_TRUE(mConnection);
    }

    // Mode 2 with socket A talking to mUdp. Reading socket B fails once, with the same result as
    // each send on it.
    void ConstructOnUnconnectedTcp() {
        RCPtr<LNetworkSocket> udp;
        LNetworkSocket::Create(udp, LNetworkSocket::kUdp);
        ASSERT_EQ(udp->Bind(kLoopback, 0, true, nullptr), 0);
        mUdp.Connect(udp->GetPort());
        ASSERT_EQ(udp->Connect(kLoopback, mUdp.GetPort(), true, 0), 0);
        RCPtr<LNetworkSocket> unconnected;
        LNetworkSocket::Create(unconnected, LNetworkSocket::kTcp);
        LNetworkConnection::Construct(mConnection, udp, unconnected, 2);
    }

    // mPrompt, registered first on channel 2, hears the failed read of the unconnected socket
    // alone, so that nothing is queued for mListener yet, and is told of each later error just
    // after it. Then a message comes whose delivery holds mListener's callback until mProceed.
    void HoldADelivery() {
        ASSERT_EQ(mConnection->AddCallback(mPrompt, 2), 0);
        EXPECT_THAT(mPrompt->errors.Await(1), ElementsAre(-104));
        mListener->beforeEach = [this](const Connection&) {
            mHeld.Set();
            mProceed.Wait(kWaitLimitMs);
        };
        Listen({0});
        mUdp.Send(Encode({0, 0, Hex("aa"), 0, 1}));
        ASSERT_EQ(mHeld.Wait(kWaitLimitMs), WAIT_OBJECT_0);
    }

    void Listen(std::initializer_list<u32> channels) {
        for (const u32 channel : channels)
            ASSERT_EQ(mConnection->AddCallback(mListener, channel), 0);
    }

    void Finish() {
        for (u32 channel = 0; mConnection && channel <= kChannelCount; ++channel)
            mConnection->RemoveCallback(mListener, channel);
        mConnection = nullptr;
    }

    Message ReadStream() {
        Bytes bytes = mTcp.ReceiveExactly(52);
        bytes = Join({bytes, mTcp.ReceiveExactly(Wire::WordAt(bytes, 16) - 52)});
        return Wire::TakeMessage(bytes).value();
    }

    // Retransmissions may come at any time.
    bool AwaitDatagram(const Bytes& expected) {
        return WaitUntil([&] { return mUdp.Receive() == expected; });
    }

    PlainSocket mListening = PlainSocket::Listener();
    PlainSocket mTcp;
    PlainSocket mUdp = PlainSocket::Udp();
    const RCPtr<LListener> mListener = Duvi::MakeRC<LListener>();
    const RCPtr<LListener> mPrompt = Duvi::MakeRC<LListener>();
    Duvi::TrafficLight mHeld, mProceed;
    Connection mConnection;
};

TEST_F(NetworkConnection, HellosAreTheDefaultConstants) {
    if (kProbeConstant.Data1 != 0x9E2C356C || kExchangeConstant.Data1 != 0xB41B9EEC)
        GTEST_SKIP() << "this build is configured for another unit";
    EXPECT_EQ(Create(0), Hex("6c352c9e 804b 554e b1c642e3085a3724"));
    const Bytes hello = Create(2, Hex("ec9e1bb4 bb29 ce44 9a66149b44644a0b 39c7"));
    EXPECT_EQ(Bytes(hello.begin(), hello.end() - 2), Hex("ec9e1bb4 bb29 ce44 9a66149b44644a0b"));
    ASSERT_TRUE(mConnection);
    EXPECT_EQ(mConnection->SocketForChannel(0)->GetPort(), 51001);
}

TEST_F(NetworkConnection, StreamModesCarryEveryChannelUnsplitAndNumberedApart) {
    for (const u32 mode : {0, 1}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Create(mode), Wire::Probe());
        ASSERT_TRUE(mConnection && mConnection->IsConnected());
        EXPECT_EQ(mConnection->Send(nullptr, 3), 0);
        EXPECT_EQ(mConnection->Send(ToBuffer(Hex("aa bb")), 3), 0);
        EXPECT_EQ(mTcp.ReceiveExactly(106),
                  Hex("13e15c78281eb642b33d690f16e35c7e 34000000 34000000 02000000 00000000"
                      "03000000 00000000 00000000 00000000 00000000"
                      "13e15c78281eb642b33d690f16e35c7e 36000000 34000000 02000000 00000000"
                      "03000000 01000000 00000000 00000000 00000000 aabb"));

        const Bytes large = Wire::Pattern(20000);
        EXPECT_EQ(mConnection->Send(ToBuffer(large), 0), 0);
        EXPECT_EQ(ReadStream(), (Message{0, 0, large}));
        EXPECT_EQ(mConnection->GetUnacknowledgedCount(0), 0u);
        EXPECT_EQ(mConnection->ReleaseAcknowledged(0, 0), E_INVALIDARG);
        EXPECT_EQ(mConnection->Send(nullptr, 7), -1);

        Listen({0});
        mTcp.Send(Encode({0, 40 + mode, large}));
        EXPECT_EQ(mListener->deliveries.Await(mode + 1).at(mode), (Delivery{0, 40 + mode, large}));
        Finish();
    }
}

TEST_F(NetworkConnection, MessagesThatSpanReadsComeWholeAndInOrder) {
    Create(0);
    Listen({3});
    const std::vector<Delivery> expected = {
        {3, 0, Wire::Pattern(100'000, 1)}, {3, 1, Wire::Pattern(300'000, 2)}, {3, 2, Hex("aa")}};
    Bytes stream;
    for (const Delivery& each : expected)
        stream = Join({stream, Encode({3, each.sequence, each.payload})});
    // The pauses make it likely that reads end inside a header, inside a payload, and a little way
    // into the next message; the result must be the same however they end. The parser's tests try
    // every cut.
    std::size_t sent = 0;
    for (const std::size_t piece : {30, 50'000, 50'100, 200'000}) {
        mTcp.Send(Bytes(stream.begin() + sent, stream.begin() + sent + piece));
        sent += piece;
        Sleep(20);
    }
    mTcp.Send(Bytes(stream.begin() + sent, stream.end()));
    EXPECT_EQ(mListener->deliveries.Await(3), expected);
}

TEST_F(NetworkConnection, UnknownModeHasNoSocketsButANumber) {
    Connection next;
    LNetworkConnection::Create(mConnection, kLoopback, mListening.GetPort(), 3);
    LNetworkConnection::Create(next, kLoopback, mListening.GetPort(), 3);
    EXPECT_EQ(next->GetId(), mConnection->GetId() + 1);
    EXPECT_FALSE(mConnection->IsConnected());
    EXPECT_EQ(mConnection->AddCallback(mListener, 0), E_FAIL);

    RCPtr<Duvi::LIBuffer> reply = ToBuffer({});
    EXPECT_EQ(mConnection->Request(nullptr, 1, reply, 1, kWaitLimitMs, nullptr), -1);
    EXPECT_TRUE(reply) << "a failed send leaves the reply alone";
}

TEST_F(NetworkConnection, PortAnswerNeedsTheConstantAndAtLeastOneByte) {
    Bytes answer = Wire::PortExchange(0x1234);
    answer.pop_back();
    Create(2, answer);
    ASSERT_TRUE(mConnection);
    EXPECT_EQ(mConnection->SocketForChannel(1)->GetPort(), 0x34);

    answer.pop_back();
    for (const Bytes& unusable : {answer, Join({Wire::Probe(), Hex("34 12")})}) {
        Create(2, unusable);
        EXPECT_FALSE(mConnection);
        EXPECT_THAT(mTcp.Receive(), IsEmpty());
    }
}

TEST_F(NetworkConnection, WithoutAFreeUdpPortTheUnitIsNotEvenCalled) {
    // No port follows the last. Should another process hold that one, it is just as taken.
    RCPtr<LNetworkSocket> holder;
    LNetworkSocket::Create(holder, LNetworkSocket::kUdp);
    std::ignore = holder->Bind(0, 65535, false, nullptr);
    EXPECT_FALSE(ExchangePorts(kLoopback, mListening.GetPort(), 65535));
    EXPECT_FALSE(mListening.IsReadable(0));
}

TEST_F(NetworkConnection, UdpProbeAdoptsThePortThatEchoesIt) {
    for (const Bytes& answer : {Wire::Probe(), Wire::Pattern(16), Bytes(1, Wire::Probe()[0])}) {
        RCPtr<LNetworkSocket> socket;
        PlainSocket answering = PlainSocket::Udp();
        std::jthread prober([&] {
            LNetworkConnection::ConnectSocket(socket, kLoopback, mUdp.GetPort(),
                                              LNetworkSocket::kUdp, nullptr);
        });
        u16 port = 0;
        EXPECT_EQ(mUdp.ReceiveFrom(port), Wire::Probe());
        answering.SendTo(port, answer);
        prober.join();
        EXPECT_EQ(socket ? socket->GetPort() : 0,
                  answer == Wire::Probe() ? answering.GetPort() : 0);
    }
}

TEST_F(NetworkConnection, ReliableMessagesAreBatchedAndRepeatedUntilAcknowledged) {
    OpenMode2();
    Listen({2});
    EXPECT_EQ(mConnection->Send(nullptr, 1), -105);
    for (const char* payload : {"a0", "b0 b1", "c0"})
        EXPECT_EQ(mConnection->Send(ToBuffer(Hex(payload)), 1), 0);
    const Bytes batch =
        Hex("13e15c78281eb642b33d690f16e35c7e 38000000 34000000 02000000 00000000"
            "01000000 02000000 02000000 01000000 00000000 c0 b0b1 a0");
    EXPECT_TRUE(AwaitDatagram(batch));
    EXPECT_TRUE(AwaitDatagram(batch));

    // None of these may free anything, or reach beyond a table or a payload.
    mTcp.Send(Join({Encode(Wire::Acknowledgement(7, 2)), Encode(Wire::ResendRequest(0x40000000, 2)),
                    Encode({5, 0, Hex("01000000 020000")}),
                    Encode({7, 0, Hex("01000000 02000000")}), Encode({2})}));
    mListener->deliveries.Await(1);
    EXPECT_EQ(mConnection->ServiceChannels(), 0);
    EXPECT_EQ(mConnection->GetUnacknowledgedCount(1), 3u);

    mTcp.Send(Encode(Wire::Acknowledgement(1, 1)));
    EXPECT_TRUE(AwaitDatagram(Encode({1, 2, Hex("c0"), 0, 1})));
    EXPECT_EQ(mConnection->ReleaseAcknowledged(1, 2), 1);
    EXPECT_EQ(mConnection->GetUnacknowledgedCount(7), 0u);
}

// That lock is what keeps the fragments of the two channels from mixing on the wire.
TEST_F(NetworkConnection, ReliableSendDoesNothingUntilItHasTheSocketsLock) {
    OpenMode2();
    const RCPtr<LNetworkSocket> udp = mConnection->SocketForChannel(0);
    udp->Lock();
    const std::jthread sender([&] { EXPECT_EQ(mConnection->Send(ToBuffer(Hex("aa")), 0), 0); });
    // Gives a sender that wouldn't wait the time to go wrong.
    Sleep(100);
    Inbox<u32> queued;
    const std::jthread observer([&] { queued.Add(mConnection->GetUnacknowledgedCount(0)); });
    EXPECT_THAT(queued.Await(1), ElementsAre(0u));
    udp->Unlock();
    EXPECT_TRUE(AwaitDatagram(Encode({0, 0, Hex("aa"), 0, 1})));
}

TEST_F(NetworkConnection, AcknowledgesRepeatsAndAsksForGapsOverTcp) {
    OpenMode2();
    Listen({1});
    const Bytes control =
        Hex("13e15c78281eb642b33d690f16e35c7e 3c000000 34000000 02000000 00000000");
    const Bytes acknowledgement =
        Join({control, Hex("05000000 00000000 00000000 00000000 00000000 01000000 29000000")});
    for (int round = 0; round < 2; ++round) {
        mUdp.Send(Encode({1, 41, Hex("aa"), 41, 1}));
        EXPECT_EQ(mTcp.ReceiveExactly(60), acknowledgement);
    }
    mUdp.Send(Encode({1, 44, Hex("ee"), 1, 1}));
    EXPECT_EQ(
        mTcp.ReceiveExactly(60),
        Join({control, Hex("06000000 00000000 00000000 00000000 00000000 01000000 2a000000")}));

    mUdp.Send(Encode({1, 44, Hex("bb"), 2, 1}));
    EXPECT_THAT(mListener->deliveries.Await(2),
                ElementsAre(Delivery{1, 41, Hex("aa"), 41}, Delivery{1, 44, Hex("bb"), 2}));
}

TEST_F(NetworkConnection, JoinsInterleavedFragmentsChannelByChannel) {
    OpenMode2();
    Listen({0, 1});
    // A unit's first fragment can be a little too long for a datagram of 8192 bytes.
    const Bytes overlong = Wire::Pattern(8141);
    for (const Message& fragment : {Message{0, 0, overlong, 0, 3, 0},
                                    {1, 0, Hex("b0"), 0, 2, 0},
                                    {0, 1, Hex("a1"), 0, 3, 1},
                                    {1, 1, Hex("b1"), 0, 2, 1},
                                    {0, 2, Hex("a2"), 0, 3, 2}}) {
        mUdp.Send(Encode(fragment));
    }
    EXPECT_THAT(mListener->deliveries.Await(2),
                testing::UnorderedElementsAre(Delivery{0, 2, Join({overlong, Hex("a1 a2")}), -2},
                                              Delivery{1, 1, Hex("b0 b1"), -1}));
}

TEST_F(NetworkConnection, TruncatedDatagramIsNotCompletedFromTheNext) {
    OpenMode2();
    Listen({0});
    Bytes truncated = Encode({0, 0, Hex("e0 e1 e2"), 0, 1});
    truncated.pop_back();
    mUdp.Send(truncated);
    mUdp.Send(Encode({0, 0, Hex("aa"), 0, 1}));
    EXPECT_THAT(mListener->deliveries.Await(1), ElementsAre(Delivery{0, 0, Hex("aa")}));
}

TEST_F(NetworkConnection, EmptyDatagramEndsOnlyItsOwnSocketAndEveryCallbackIsTold) {
    OpenMode2();
    Listen({0, 2});
    mUdp.Send({});
    EXPECT_THAT(mListener->errors.Await(2), ElementsAre(-110, -110));
    mTcp.Send(Encode({2, 5}));
    EXPECT_THAT(mListener->deliveries.Await(1), ElementsAre(Delivery{2, 5, {}}));
}

TEST_F(NetworkConnection, LastMessageComesBeforeThePeersEndButCloseIsSilent) {
    Create(0);
    Listen({3});
    mConnection->Close();
    EXPECT_FALSE(mConnection->IsConnected());
    EXPECT_EQ(mConnection->Send(nullptr, 3), -1);
    EXPECT_THAT(mTcp.Receive(), IsEmpty());
    Finish();

    Create(1);
    Listen({3});
    mTcp.Send(Encode({3, 1}));
    mTcp = {};
    EXPECT_THAT(mListener->errors.Await(1), ElementsAre(-110));
    EXPECT_EQ(mListener->deliveries.Get().size(), 1u);
}

TEST_F(NetworkConnection, FailedControlMessageIsReportedAndTriedAgain) {
    ConstructOnUnconnectedTcp();
    Listen({0});
    mUdp.Send(Encode({0, 0, Hex("aa"), 0, 1}));
    EXPECT_THAT(mListener->errors.Await(3),
                testing::AllOf(testing::SizeIs(testing::Ge(3)), testing::Each(-104)));
}

TEST_F(NetworkConnection, ErrorsThatComeWhileOneWaitsAreDropped) {
    ConstructOnUnconnectedTcp();
    // Without the service thread, every pass is this thread's own: a pass of its at the same time
    // could have taken the due acknowledgement, and leave this one nothing to fail.
    mConnection->ReleaseInternalReferences();
    Duvi::TrafficLight proceed;
    mListener->afterError = [&] { proceed.Wait(kWaitLimitMs); };
    Inbox<std::size_t> errorsBefore;
    mListener->beforeEach = [&](const Connection&) {
        errorsBefore.Add(mListener->errors.Get().size());
    };
    Listen({0});

    // The failed read of the unconnected socket holds up the callback, while each pass fails to
    // acknowledge.
    mListener->errors.Await(1);
    mUdp.Send(Encode({0, 0, Hex("aa"), 0, 1}));
    ASSERT_TRUE(WaitUntil([&] { return mConnection->ServiceChannels() == E_FAIL; }));
    for (int pass = 0; pass < 10; ++pass)
        EXPECT_EQ(mConnection->ServiceChannels(), E_FAIL);

    // Once the request has its reply, the callback's copy of it is queued behind what was posted.
    const std::jthread unit([&] {
        mUdp.Receive();
        mUdp.Send(Encode({0, 1, Hex("bb"), 0, 1}));
    });
    RCPtr<Duvi::LIBuffer> reply;
    ASSERT_EQ(mConnection->Request(ToBuffer(Hex("01")), 1, reply, 0, kWaitLimitMs, nullptr), 0);
    proceed.Set();
    EXPECT_THAT(errorsBefore.Await(2), ElementsAre(testing::Le(2u), 2u));
    // Once none waits, each pass's failure is reported again.
    EXPECT_TRUE(WaitUntil([&] {
        EXPECT_EQ(mConnection->ServiceChannels(), E_FAIL);
        return mListener->errors.Get().size() >= 4;
    }));
    EXPECT_THAT(mListener->errors.Get(), testing::Each(-104));
    // The listener's hooks point into this body, and a report may still be on its way.
    Finish();
}

TEST_F(NetworkConnection, TheEndOfASocketIsReportedWhileAFailedSendWaits) {
    ConstructOnUnconnectedTcp();
    // While a delivery holds up the callback, a pass fails to acknowledge it, and then the other
    // socket's read fails.
    ASSERT_NO_FATAL_FAILURE(HoldADelivery());
    EXPECT_TRUE(WaitUntil([&] { return mConnection->ServiceChannels() == E_FAIL; }));
    mUdp.Send({});
    EXPECT_TRUE(WaitUntil([&] { return std::ranges::count(mPrompt->errors.Get(), -110) == 1; }));

    mProceed.Set();
    // Later passes may fail too.
    std::vector<NetworkError> errors = mListener->errors.Await(2);
    errors.resize(2);
    EXPECT_THAT(errors, ElementsAre(-104, -110));
    mConnection->RemoveCallback(mPrompt, 2);
    Finish();
}

TEST_F(NetworkConnection, FailedSendIsStillReportedAfterItsReportRanOutOfMemory) {
    ConstructOnUnconnectedTcp();
    // Without the service thread, every pass is this thread's own.
    mConnection->ReleaseInternalReferences();
    ASSERT_NO_FATAL_FAILURE(HoldADelivery());

    // The report itself is the pass's first allocation. With the callback busy, posting it has to
    // queue it, and the queue's first entry needs memory.
    EXPECT_TRUE(FailHeapCall(2, [&] { EXPECT_EQ(mConnection->ServiceChannels(), E_FAIL); }));
    mProceed.Set();
    EXPECT_EQ(mConnection->ServiceChannels(), E_FAIL);
    EXPECT_THAT(mListener->errors.Await(1), ElementsAre(-104));
    mConnection->RemoveCallback(mPrompt, 2);
    Finish();
}

TEST_F(NetworkConnection, IdleTimeGrowsInSilenceAndEndsWithARead) {
    Create(0);
    Inbox<u32> atDelivery;
    mListener->beforeEach = [&](const Connection& connection) {
        atDelivery.Add(connection->GetIdleTime());
    };
    Listen({3});
    ASSERT_TRUE(WaitUntil([&] { return mConnection->GetIdleTime() >= 1500; }));
    const u32 before = mConnection->GetIdleTime();
    EXPECT_EQ(before % 500, 0u);
    mTcp.Send(Encode({3}));
    EXPECT_THAT(atDelivery.Await(1), ElementsAre(testing::Lt(before)));
    Finish();
}

TEST_F(NetworkConnection, RequestsFromManyThreadsEachGetTheirOwnReply) {
    constexpr u8 kThreads = 4;
    constexpr u8 kRounds = 25;
    Create(0);
    const std::jthread unit([&] {
        for (int count = 0; count < kThreads * kRounds; ++count)
            mTcp.Send(Join({Encode({3, 0, Hex("ee")}), Encode({4, 0, ReadStream().payload})}));
    });
    RunOnThreads(kThreads, [&](int thread) {
        for (u8 round = 0; round < kRounds; ++round) {
            const Bytes question{static_cast<u8>(thread), round};
            RCPtr<Duvi::LIBuffer> reply;
            ASSERT_EQ(mConnection->Request(ToBuffer(question), 2, reply, 4, kWaitLimitMs, nullptr),
                      0);
            EXPECT_EQ(ToBytes(reply->GetBytes()), question);
        }
    });
}

TEST_F(NetworkConnection, TimedOutRequestHasNoReplyHoweverLateOneComes) {
    Create(0);
    const auto bystander = Duvi::MakeRC<LListener>();
    mConnection->AddCallback(bystander, 4);
    RCPtr<Duvi::LIBuffer> unanswered = ToBuffer({});
    Inbox<i32> timedOut;
    std::jthread requester(
        [&] { timedOut.Add(mConnection->Request(nullptr, 2, unanswered, 4, 10, nullptr)); });
    EXPECT_EQ(ReadStream(), Message{.channel = 2});
    EXPECT_THAT(timedOut.Await(1), ElementsAre(-112));
    // The late reply. It would also free a request that ignored its time-out.
    mTcp.Send(Encode({4, 0, Hex("aa")}));
    requester.join();
    bystander->deliveries.Await(1);
    EXPECT_EQ(unanswered, nullptr);
    mConnection->RemoveCallback(bystander, 4);

    std::jthread unit([&] {
        while (!mTcp.Receive().empty())
            mTcp.Send(Encode({4, 0, Hex("aa")}));
    });
    // Without any wait, the replies land all around the time-outs.
    const auto event = Duvi::MakeRC<Duvi::LEvent>();
    std::map<i32, int> outcomes;
    for (int round = 0; round < 1000; ++round) {
        RCPtr<Duvi::LIBuffer> reply = ToBuffer({});
        const i32 result = mConnection->Request(nullptr, 2, reply, 4, 0, event);
        EXPECT_EQ(result, reply ? 0 : -112);
        ++outcomes[result];
    }
    EXPECT_THAT(outcomes, ElementsAre(Pair(-112, Gt(0)), Pair(0, Gt(0))));
    Finish();
}

TEST_F(NetworkConnection, SlowCallbackSeesEveryPayloadIntactAndRemovalDropsTheRest) {
    Create(0);
    Duvi::TrafficLight proceed;
    int calls = 0;
    mListener->beforeEach = [&](const Connection& connection) {
        proceed.Wait(kWaitLimitMs);
        if (++calls == 40)
            connection->RemoveCallback(mListener, 3);
    };
    const auto marker = Duvi::MakeRC<LListener>();
    Listen({3});
    mConnection->AddCallback(marker, 4);

    std::vector<Delivery> expected;
    for (u32 number = 0; number < 50; ++number) {
        expected.push_back({3, number, Wire::Pattern(100, number)});
        mTcp.Send(Encode({3, number, expected.back().payload}));
    }
    mTcp.Send(Encode({4}));
    marker->deliveries.Await(1);
    proceed.Set();

    ASSERT_TRUE(WaitUntil([&] { return mListener->GetReferenceCount() == 1; }));
    expected.resize(40);
    EXPECT_EQ(mListener->deliveries.Get(), expected);
    EXPECT_EQ(mConnection->RemoveCallback(mListener, 3), E_FAIL);
    EXPECT_EQ(mConnection->RemoveCallback(marker, 3), E_FAIL);
    EXPECT_EQ(mConnection->RemoveCallback(marker, 4), 0);
}

TEST_F(NetworkConnection, FloodEndsTheLinkOnceACallbackIs256MiBBehind) {
    Create(0);
    Duvi::TrafficLight proceed;
    std::atomic<int> calls = 0;
    mListener->beforeEach = [&](const Connection& connection) {
        if (++calls == 2) {
            proceed.Wait(INFINITE);
            connection->RemoveCallback(mListener, 3);
        }
    };
    const auto bystander = Duvi::MakeRC<LListener>();
    Listen({3});
    mConnection->AddCallback(bystander, 4);

    // The first is done with and no longer counts. Seventeen more fit, and the next doesn't.
    const Bytes large = Encode({3, 0, Bytes(15 * 1024 * 1024)});
    for (int count = 1; count <= 18; ++count) {
        mTcp.Send(large);
        EXPECT_TRUE(WaitUntil([&] { return calls == std::min(count, 2); }));
    }
    mTcp.Send(Encode({4}));
    bystander->deliveries.Await(1);
    // Served before the one that is behind, a newer callback has the last message, and then hears
    // that the link has ended.
    const auto latecomer = Duvi::MakeRC<LListener>();
    Inbox<std::size_t> heardBeforeTheEnd;
    latecomer->afterError = [&] { heardBeforeTheEnd.Add(latecomer->deliveries.Get().size()); };
    mConnection->AddCallback(latecomer, 3);
    mTcp.Send(large);
    EXPECT_THAT(bystander->errors.Await(1), ElementsAre(-111));
    EXPECT_THAT(heardBeforeTheEnd.Await(1), ElementsAre(1u));

    proceed.Set();
    EXPECT_TRUE(WaitUntil([&] { return mListener->GetReferenceCount() == 1; }));
    mConnection->RemoveCallback(bystander, 4);
    mConnection->RemoveCallback(latecomer, 3);
}

TEST_F(NetworkConnection, CallbackMayDropTheLastReference) {
    const PromptScope prompt;
    const int threads = CountThreads();
    OpenMode2();
    mListener->beforeEach = [&](const Connection&) { Finish(); };
    Listen({0, 2});
    mUdp.Send(Encode({0, 0, Hex("aa"), 0, 1}));
    EXPECT_TRUE(WaitUntil([&] { return mTcp.Receive().empty(); }));
    EXPECT_TRUE(WaitUntil(
        [&] { return mListener->GetReferenceCount() == 1 && CountThreads() <= threads; }));
}

TEST_F(NetworkConnection, ServiceThreadMayDropTheLastReference) {
    const PromptScope prompt;
    const int threads = CountThreads();
    OpenMode2();
    Listen({0});
    {
        // The pass that acknowledges gets stuck on this lock, with a reference in its hand.
        const RCPtr<LNetworkSocket> tcp = mConnection->SocketForChannel(5);
        const LNetworkSocket::ScopedLock lock(tcp.Get());
        mUdp.Send(Encode({0, 0, Hex("aa"), 0, 1}));
        constexpr i32 kSlotReaderTestAndPass = 4;
        ASSERT_TRUE(WaitUntil([&] { return tcp->GetReferenceCount() == kSlotReaderTestAndPass; }));
        Finish();
    }
    EXPECT_EQ(ReadStream(), Wire::Acknowledgement(0, 0));
    EXPECT_THAT(mTcp.Receive(), IsEmpty());
    EXPECT_TRUE(WaitUntil([&] { return CountThreads() <= threads; }));
}

}  // namespace
