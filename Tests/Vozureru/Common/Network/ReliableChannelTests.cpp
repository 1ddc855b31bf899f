#include <set>

#include "NetworkTestHelpers.h"
#include "Vozureru/Common/Network/FragmentJoiner.h"
#include "Vozureru/Common/Network/ReliableReceiver.h"
#include "Vozureru/Common/Network/ReliableSender.h"

using namespace Support;
using testing::ElementsAre;
using testing::IsEmpty;
using Wire::Message;

namespace {

TEST(SendBuffer, ShowsOnlyItsPayloadAndNeverShrinks) {
    Duvi::RCPtr<LNetworkConnectionSendBuffer> message;
    LNetworkConnectionSendBuffer::Create(message, ToBuffer(Hex("01 02 03")));
    EXPECT_EQ(message->FillBytes(9, 2, -1), 0);
    EXPECT_EQ(ToBytes(Duvi::AsBytes(&message->GetHeader(), 55)),
              Wire::Join({Bytes(52), Hex("01 02 09")}));
    EXPECT_EQ(ToBytes(Duvi::ConstRCPtr<Duvi::LIBuffer>(message->CreateCopy())->GetBytes()),
              Hex("01 02 09"));

    EXPECT_EQ(message->SetSize(5000), 5000u);
    EXPECT_EQ(message->Allocate(1), 1u);
    EXPECT_EQ(message->GetCapacity(), 8140u);
    EXPECT_THROW(message->SetSize(0xFFFFFFF0), std::bad_alloc);
}

TEST(SendBuffer, GrowsOnlyAFewTimesForAThousandFragments) {
    const auto message = Duvi::MakeRC<LNetworkConnectionSendBuffer>(0);
    const Bytes fragment(8140);
    std::set<u32> capacities;
    for (int count = 0; count < 1000; ++count) {
        message->Append(fragment);
        capacities.insert(message->GetCapacity());
    }
    EXPECT_EQ(message->GetSize(), 8'140'000u);
    EXPECT_LT(capacities.size(), 30u);
}

TEST(Fragments, AreEqualButForARemainderThatNeverOverfillsOne) {
    const std::pair<std::size_t, std::vector<std::size_t>> kCases[] = {
        {8140, {8140}},
        {8141, {4071, 4070}},
        {20000, {6668, 6666, 6666}},
        {24418, {8140, 8139, 8139}},
        {24419, {8140, 8140, 8139}},
        {32555, {8140, 8139, 8138, 8138}},
        {32559, {8140, 8140, 8140, 8139}},
    };
    for (const auto& [size, expected] : kCases) {
        const Bytes payload(size);
        std::vector<std::size_t> sizes;
        for (const Duvi::ByteSpan fragment : SplitIntoFragments(payload))
            sizes.push_back(fragment.size());
        EXPECT_EQ(sizes, expected) << size;
    }
}

class Sending : public testing::Test {
protected:
    using Sent = std::vector<Message>;

    Sent Send(ReliableSender& sender, const Bytes& payload) {
        EXPECT_EQ(sender.Send(payload, mTransmit), mResult);
        return std::exchange(mSent, {});
    }

    Sent Send(const Bytes& payload) { return Send(mSender, payload); }

    Sent Service(u32 nowMs) {
        mSender.Service(nowMs, mTransmit);
        return std::exchange(mSent, {});
    }

    ReliableSender mSender{1};
    NetworkError mResult = NETWORK_NO_ERROR;

private:
    Sent mSent;
    const ReliableSender::Transmit mTransmit = [this](Duvi::ByteSpan datagram) {
        Bytes bytes = ToBytes(datagram);
        mSent.push_back(Wire::TakeMessage(bytes).value());
        EXPECT_THAT(bytes, IsEmpty());
        return mResult;
    };
};

TEST_F(Sending, RepeatsTheTwentyNewestWithEachMessage) {
    Bytes newestFirst;
    for (u8 number = 0; number < 31; ++number) {
        newestFirst.insert(newestFirst.begin(), number);
        newestFirst.resize(std::min<std::size_t>(newestFirst.size(), 20));
        const auto older = static_cast<u32>(newestFirst.size() - 1);
        ASSERT_THAT(Send({number}), ElementsAre(Message{1, number, newestFirst, older, 1}));
    }
    EXPECT_EQ(mSender.GetUnacknowledgedCount(), 31u);
}

TEST_F(Sending, BatchEndsAtTheDatagramLimitAndAtAFragment) {
    const Bytes a = Wire::Pattern(8139, 1);
    const Bytes half(4071, 7);
    Send(a);
    Send(Hex("0b"));
    Send(Hex("0c"));
    Send(Wire::Join({half, half}));
    EXPECT_THAT(Send(Hex("0d")),
                ElementsAre(Message{1, 1, Wire::Join({Hex("0b"), a}), 1, 1},
                            Message{1, 2, Hex("0c"), 0, 1}, Message{1, 3, half, 0, 2, 0},
                            Message{1, 4, half, 0, 2, 1}, Message{1, 5, Hex("0d"), 0, 1}));
}

TEST_F(Sending, MessageOfMoreFragmentsThanTheWindowLeavesWhole) {
    const Bytes payload = Wire::Pattern(300 * 8140 - 1);
    Bytes joined;
    for (const Message& fragment : Send(payload))
        joined.insert(joined.end(), fragment.payload.begin(), fragment.payload.end());
    EXPECT_TRUE(joined == payload);
}

TEST_F(Sending, FailedTransmissionStopsButKeepsTheMessages) {
    mResult = NETWORK_SEND_FAILED;
    EXPECT_THAT(Send({}), IsEmpty());
    EXPECT_EQ(Send(Bytes(20000)).size(), 1u);
    EXPECT_EQ(mSender.GetUnacknowledgedCount(), 3u);
}

TEST_F(Sending, OnlyAnAcknowledgementInsideTheQueueFreesEvenAcrossTheWrap) {
    ReliableSender sender(0, 0xFFFFFFFE);
    for (u8 number = 0; number < 4; ++number)
        Send(sender, {number});
    EXPECT_EQ(sender.ReleaseAcknowledged(0xFFFFFFFD), 0u);
    EXPECT_EQ(sender.ReleaseAcknowledged(2), 0u);
    EXPECT_EQ(sender.ReleaseAcknowledged(0), 3u);
    EXPECT_THAT(Send(sender, Hex("04")), ElementsAre(Message{0, 2, Hex("04 03"), 1, 1}));
}

TEST_F(Sending, RetransmitsAfterSilenceAndOnceForEachNewRequest) {
    EXPECT_THAT(Service(1000), IsEmpty());
    Send(Hex("0a"));
    Send(Hex("0b"));
    EXPECT_THAT(Service(1300), IsEmpty());
    EXPECT_THAT(Service(1301), ElementsAre(Message{1, 1, Hex("0b 0a"), 1, 1}));
    EXPECT_THAT(Service(1351), IsEmpty());
    EXPECT_EQ(Service(1352).size(), 1u);

    mSender.OnAcknowledged(0);
    EXPECT_THAT(Service(5000), IsEmpty()) << "progress restarts the timer";
    mSender.OnResendRequested(1);
    EXPECT_THAT(Service(5001), ElementsAre(Message{1, 1, Hex("0b"), 0, 1}));
    mSender.OnResendRequested(1);
    EXPECT_THAT(Service(5002), IsEmpty());
}

using Controls = std::vector<std::pair<u32, u32>>;

Controls Service(ReliableReceiver& receiver, NetworkError result = NETWORK_NO_ERROR) {
    Controls sent;
    std::ignore = receiver.Service([&](u32 channel, u32 sequence) {
        sent.emplace_back(channel, sequence);
        return result;
    });
    return sent;
}

TEST(Receiving, AdmitsInOrderAndTellsThePeerWhatItLacks) {
    const struct {
        const char* why;
        u32 sequence;
        u32 batchCount;
        bool admitted;
        std::optional<u32> acknowledged;
        std::optional<u32> requested;
    } kSteps[] = {
        {"first", 0, 0, true, 0, {}},   {"batch with old and new", 5, 5, true, 5, {}},
        {"gap", 9, 2, false, {}, 6},    {"same gap", 10, 0, false, {}, {}},
        {"repeat", 4, 0, false, 5, {}}, {"gap filled", 9, 3, true, 9, {}},
    };
    // The second and third starts pass the signed and the unsigned wrap.
    for (const u32 start : {0u, 0x7FFFFFFDu, 0xFFFFFFFDu}) {
        ReliableReceiver receiver(start);
        for (const auto& step : kSteps) {
            SCOPED_TRACE(testing::Message() << step.why << " from " << start);
            EXPECT_EQ(
                receiver.Admit({.sequence = start + step.sequence, .batchCount = step.batchCount}),
                step.admitted);
            Controls expected;
            if (step.acknowledged)
                expected.emplace_back(5, start + *step.acknowledged);
            if (step.requested)
                expected.emplace_back(6, start + *step.requested);
            EXPECT_EQ(Service(receiver), expected);
        }
    }
}

TEST(Receiving, ControlMessagesStayDueUntilSent) {
    ReliableReceiver receiver;
    EXPECT_TRUE(receiver.Admit({.sequence = 0}));
    EXPECT_FALSE(receiver.Admit({.sequence = 2}));
    EXPECT_EQ(Service(receiver, NETWORK_SEND_FAILED), Controls({{5, 0}}));
    EXPECT_EQ(Service(receiver), Controls({{5, 0}, {6, 1}}));
    EXPECT_THAT(Service(receiver), IsEmpty());
}

std::optional<Bytes> Add(FragmentJoiner& joiner, u32 index, u32 count, const Bytes& payload) {
    const auto joined = joiner.Add({{.fragmentCount = count, .fragmentIndex = index}, payload});
    return joined ? std::optional(ToBytes(joined->GetBytes())) : std::nullopt;
}

TEST(Joining, IgnoresFragmentsThatDontContinueTheOpenMessage) {
    FragmentJoiner joiner;
    EXPECT_FALSE(Add(joiner, 1, 2, Hex("e1"))) << "nothing is open";
    EXPECT_FALSE(Add(joiner, 0, 2, Hex("e2")));
    EXPECT_FALSE(Add(joiner, 0, 3, Hex("01"))) << "replaces the open one";
    EXPECT_FALSE(Add(joiner, 2, 3, Hex("e3"))) << "skips one";
    EXPECT_FALSE(Add(joiner, 1, 2, Hex("e4"))) << "of another count";
    EXPECT_FALSE(Add(joiner, 1, 3, Hex("02")));
    EXPECT_EQ(Add(joiner, 2, 3, Hex("03")), Hex("01 02 03"));
    EXPECT_FALSE(Add(joiner, 2, 3, Hex("e5"))) << "it is closed";
}

TEST(Joining, DropsAMessageThatOutgrows16MiB) {
    const Bytes half(8 * 1024 * 1024);
    FragmentJoiner joiner;
    for (const std::size_t excess : {1, 0}) {
        Add(joiner, 0, 3, half);
        Add(joiner, 1, 3, half);
        EXPECT_EQ(Add(joiner, 2, 3, Bytes(excess)).has_value(), excess == 0);
    }
}

}  // namespace
