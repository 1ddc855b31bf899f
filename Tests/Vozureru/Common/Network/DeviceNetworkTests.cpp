#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>

#include "NetworkTestHelpers.h"
#include "Support/NetworkUnit.h"
#include "Support/ProcessProbes.h"
#include "Vozureru/Common/Network/DeviceNetwork.h"
#include "Vozureru/Common/Network/NotificationBatch.h"

using namespace Support;
using namespace Support::Wire;
using Duvi::DeviceIdentifier;
using Duvi::RCPtr;
using Duvi::VariantFast;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr i64 kToken = 0x1122334455667788;

Bytes Serialize(const Duvi::IVariant& value) {
    Bytes bytes(value.GetSerializedSize());
    value.Serialize(bytes.data(), static_cast<u32>(bytes.size()));
    return bytes;
}

// A set of one entry, as the host's callback gets it.
Bytes Set(const Bytes& value, i32 id) {
    return Array({Entry(value, id)});
}

const Bytes kReady = Set(Int32(1), -2);

DeviceIdentifier MakeRecord(u32 location, u16 port) {
    DeviceIdentifier record;
    record.SetInstanceLocation(location, 0);
    record.SetIPAddress(kLoopback);
    record.SetPort(port);
    return record;
}

// A device, the unit that it talks to, and the host that hears it.
class Rig {
public:
    ~Rig() {
        if (device)
            device->Disconnect();
    }

    i32 Connect() { return device->Connect(&OnReport, this); }

    void ConnectAndShakeHands() {
        const std::size_t count = reports.Get().size();
        ASSERT_EQ(Connect(), 0);
        unit.Send(0, Handshake(kToken));
        ASSERT_EQ(reports.Await(count + 1).at(count), kReady);
    }

    // An empty answer is silence.
    void Answer(i32 code, const Bytes& answer) {
        const Duvi::Mutex::ScopedLock lock(&mLock);
        mAnswers[code] = answer;
    }

    // The hooks are set before they can run. The first runs after each report.
    std::function<void(const Bytes& set)> onReport;
    std::function<void(i32 code)> beforeAnswer;
    Inbox<Bytes> reports;
    Inbox<const DeviceIdentifier*> reporters;
    Inbox<Bytes> frames;
    Inbox<Bytes> pongs;

    // Stands for the identity query among the codes.
    static constexpr i32 kIdentity = -100;

private:
    static void OnReport(void* context, const DeviceIdentifier* reporter,
                         const Duvi::ParamValuesT<Duvi::VariantBase>* values) {
        Rig& rig = *static_cast<Rig*>(context);
        const Bytes set = Serialize(*values);
        rig.reporters.Add(reporter);
        rig.reports.Add(set);
        if (rig.onReport)
            rig.onReport(set);
    }

    Bytes Handle(u32 channel, const Bytes& payload) {
        if (channel != 3)
            (channel == 4 ? pongs : frames).Add(payload);
        if (channel == 4 || (channel == 1 && WordAt(payload, 4) != 2))
            return {};
        const i32 code = channel == 3 ? kIdentity : static_cast<i32>(WordAt(payload, 8));
        if (beforeAnswer)
            beforeAnswer(code);
        const Duvi::Mutex::ScopedLock lock(&mLock);
        return mAnswers[code];
    }

    Duvi::Mutex mLock;
    std::map<i32, Bytes> mAnswers = {{-3, ValueReply(Int64(kToken))}, {-4, ValueReply(Bool(true))}};

public:
    NetworkUnit unit{std::bind_front(&Rig::Handle, this)};
    RCPtr<LDeviceNetwork> device = Duvi::MakeRC<LDeviceNetwork>(MakeRecord(7, unit.GetPort()));
};

class DeviceNetwork : public testing::Test, public Rig {
protected:
    // Makes sure of a probe, which a check skips in the millisecond of the last contact.
    bool Probe() {
        EXPECT_TRUE(WaitUntil([&] { return device->GetMillisecondsSinceContact() > 0; }));
        return device->IsConnected(true, 0);
    }

    VariantFast mValue{5};
};

TEST_F(DeviceNetwork, ConnectReadsTheTokenAndTheReadyFlag) {
    EXPECT_EQ(device->Connect(nullptr, nullptr), -6);
    EXPECT_EQ(device->SetParamValue({1}, mValue), -3);
    EXPECT_EQ(device->GetParamValue({1}, mValue), -3);
    EXPECT_TRUE(mValue.IsEmpty());
    EXPECT_FALSE(device->IsReady());

    Answer(-4, ValueReply(Bool(false)));
    EXPECT_EQ(Connect(), 1);
    EXPECT_TRUE(device->IsReady());
    EXPECT_EQ(Connect(), -5);
    EXPECT_THAT(frames.Get(),
                ElementsAre(Hex("18000000 02000000 fdffffff 0c000000 01000000 00000000"),
                            Hex("18000000 02000000 fcffffff 0c000000 01000000 00000000")));
}

TEST_F(DeviceNetwork, FailedConnectKeepsTheLinkOnlyIfTheUnitAnswered) {
    Answer(-3, {});
    EXPECT_EQ(Connect(), -6);
    EXPECT_FALSE(device->IsConnected(false, 0));

    Answer(-3, Frame(0, 0, Array({})));
    EXPECT_EQ(Connect(), -6);
    EXPECT_FALSE(device->IsReady());
    EXPECT_EQ(Connect(), -5);

    unit.Vanish();
    device->Disconnect();
    EXPECT_EQ(Connect(), -6);
}

TEST_F(DeviceNetwork, EachRequestIsOneFrameAndAReplyGivesItsLength) {
    ASSERT_EQ(Connect(), 0);
    const Bytes large = Buffer(Pattern(30000));
    const Bytes set = Array({Entry(Int32(1), 2), Entry(large, 3)});
    const auto length = static_cast<i32>(12 + set.size());
    Answer(9, ValueReply(Int32(77)));
    Answer(-5, Frame(0, 0, set));
    Answer(-7, Frame(0, 0, set));

    EXPECT_EQ(device->SetParamValue({8, VariantFast(6)}, mValue), 0);
    EXPECT_EQ(device->SendRequest(-7, mValue), 0);
    EXPECT_EQ(device->GetParamValue({9, VariantFast(6)}, mValue), 80);
    EXPECT_EQ(Serialize(mValue), Int32(77));
    ParamValues ranges;
    ParamValues values;
    EXPECT_EQ(device->GetParamRanges({}, ranges), length);
    EXPECT_EQ(device->GetParamValues({}, values), length);
    EXPECT_EQ(Serialize(ranges), set);
    EXPECT_EQ(Serialize(values), set);

    const std::vector<Bytes> sent = frames.Get();
    EXPECT_THAT(
        std::vector(sent.begin() + 2, sent.end()),
        ElementsAre(Frame(0, -6, Array({Entry(Int32(5), 8, Int32(6))})), Frame(1, -7, Int32(5)),
                    Frame(2, 9, Int32(6)), Frame(2, -5, Array({})), Frame(2, -7, Array({}))));
}

TEST_F(DeviceNetwork, UnusableReplyFailsTheRequestButNotTheLink) {
    ASSERT_EQ(Connect(), 0);
    const Bytes good = Set(Int32(1), 1);
    const struct {
        const char* why;
        Bytes reply;
        i32 setResult;
    } kCases[] = {
        {"short", Words({8, 0}), -1},
        {"total above size", Join({Words({1000, 0, 0}), good}), -1},
        {"kind 1", Frame(1, 0, good), -1},
        {"kind 3", Frame(3, 0, good), -1},
        {"total below 16", Join({Words({12, 0, 0}), good}), E_FAIL},
        {"malformed body", Frame(0, 0, Words({12, 9, 0})), E_FAIL},
        {"two entries", Frame(0, 0, Array({Entry(Empty(), 1), Entry(Empty(), 2)})), 128},
        {"entry that isn't three", Frame(0, 0, Array({Int32(1)})), 40},
    };
    for (const auto& [why, reply, setResult] : kCases) {
        SCOPED_TRACE(why);
        Answer(1, reply);
        Answer(-7, reply);
        mValue.SetInt32(5);
        EXPECT_EQ(device->GetParamValue({1}, mValue), -1);
        EXPECT_TRUE(mValue.IsEmpty());
        ParamValues values;
        EXPECT_EQ(device->GetParamValues({}, values), setResult);
        EXPECT_TRUE(setResult != -1 || values.IsEmpty());
    }
    EXPECT_TRUE(device->IsConnected(false, 0));
}

TEST_F(DeviceNetwork, ReportsBeginWithAHandshakeThatCameBeforeTheToken) {
    beforeAnswer = [&](i32 code) {
        if (code != -3)
            return;
        for (const Bytes& frame : {Notification(Int32(0), 1), Handshake(kToken + 1),
                                   Handshake(kToken), Notification(Int32(1), 1)}) {
            unit.Send(0, frame);
        }
        // Gives a device that wouldn't wait for the token the time to go wrong.
        Sleep(100);
    };
    ASSERT_EQ(Connect(), 0);
    EXPECT_THAT(reports.Await(2), ElementsAre(kReady, Set(Int32(1), 1)));
}

TEST_F(DeviceNetwork, NewConnectionHearsAllOfItsFirstBatch) {
    for (std::size_t round = 1; round <= 2; ++round) {
        ASSERT_EQ(Connect(), 0);
        unit.SendTogether(
            0, {Handshake(kToken), Notification(Int32(1), 1), Notification(Int32(2), 1)});
        const std::vector<Bytes> heard = reports.Await(3 * round);
        EXPECT_THAT(std::vector(heard.begin() + 3 * (round - 1), heard.end()),
                    ElementsAre(kReady, Set(Int32(1), 1), Set(Int32(2), 1)));
        device->Disconnect();
    }
}

TEST(NotificationBatch, ListsTheUnseenFramesOldestFirst) {
    const Bytes frame = Frame(0, -6, Empty());
    const Bytes four = Join({frame, frame, frame, frame});
    const struct {
        const char* why;
        Bytes payload;
        u32 sequence;
        i32 n;
        u32 last;
        std::vector<u32> offsets;
    } kCases[] = {
        {"partly seen", four, 10, 3, 8, {24, 0}},
        {"all new", four, 3, 3, kNoSequence, {72, 48, 24, 0}},
        {"fewer than are missing", four, 10, 1, 2, {24, 0}},
        {"across the wrap", four, 0x80000001, 3, 0x7FFFFFFE, {48, 24, 0}},
        {"not newer", four, 5, 3, 9, {0}},
        {"joined", four, 10, -2, 2, {0}},
        {"first isn't whole", Words({24, 0, 0}), 1, 0, 0, {}},
        {"later one isn't whole", Join({frame, frame, Words({24, 0, 0})}), 9, 5, 0, {24, 0}},
        {"absurd count", four, 0x7FFFFFFE, 0x7FFFFFFE, kNoSequence, {72, 48, 24, 0}},
        {"length 0", Join({frame, Words({0, 0, 0})}), 0x7FFFFFFE, 0x7FFFFFFE, kNoSequence, {24, 0}},
        {"bare length word", Join({frame, Words({4}), frame}), 9, 5, 0, {24, 0}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(FindNewFrames(ToBuffer(c.payload), c.sequence, c.n, c.last), c.offsets) << c.why;
}

TEST_F(DeviceNetwork, EverythingArrivesOnceAndInOrderOverABadNetwork) {
    constexpr i32 kCount = 2000;
    ConnectAndShakeHands();
    unit.SetFaults({.lost = 20, .repeated = 5, .reordered = 5, .seed = 6});

    std::vector<Bytes> expectedReports = reports.Get();
    std::vector<Bytes> expectedFrames = frames.Get();
    for (i32 number = 0; number < kCount; ++number) {
        const Bytes bytes = Pattern(number % 250 == 100 ? 20000 : 4, number);
        unit.Send(0, Notification(Buffer(bytes), number));
        expectedReports.push_back(Set(Buffer(bytes), number));

        mValue.SetBuffer(bytes.data(), static_cast<u32>(bytes.size()));
        ASSERT_EQ(device->SetParamValue({number}, mValue), 0);
        expectedFrames.push_back(Frame(0, -6, expectedReports.back()));
    }
    reports.Await(expectedReports.size());
    frames.Await(expectedFrames.size());
    EXPECT_TRUE(WaitUntil([&] { return unit.IsDrained(); }));
    device->Disconnect();
    EXPECT_TRUE(reports.Get() == expectedReports) << reports.Get().size();
    EXPECT_TRUE(frames.Get() == expectedFrames) << frames.Get().size();
}

TEST_F(DeviceNetwork, AnswersAPing) {
    ASSERT_EQ(Connect(), 0);
    unit.Send(2, {});
    EXPECT_THAT(pongs.Await(1), ElementsAre(IsEmpty()));
}

TEST_F(DeviceNetwork, ProbesOnlyASilentLinkAndPingsEvery150thTime) {
    ASSERT_EQ(Connect(), 0);
    EXPECT_TRUE(device->IsConnected(false, 0));
    EXPECT_TRUE(device->IsConnected(true, kWaitLimitMs));
    for (int count = 0; count < 150; ++count)
        ASSERT_TRUE(Probe());
    EXPECT_EQ(unit.GetPingCount(), 1);
    EXPECT_TRUE(WaitUntil([&] { return unit.GetAcceptedCount() >= 150; }));
    EXPECT_EQ(unit.GetAcceptedCount(), 150) << "the connection itself, and 149 probes";

    // The open connection would still answer a ping, but no two probes in a row are pings.
    unit.StopListening();
    EXPECT_FALSE(Probe() && Probe());
    EXPECT_FALSE(device->IsConnected(false, 0));
}

TEST_F(DeviceNetwork, TransportErrorClosesTheLinkAndTheNextSendDisconnects) {
    ASSERT_EQ(Connect(), 0);
    unit.Vanish();
    EXPECT_TRUE(device->IsConnected(false, 0));
    i32 result = 0;
    EXPECT_TRUE(WaitUntil([&] { return (result = device->SetParamValue({1}, mValue)) != 0; }));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(device->SetParamValue({1}, mValue), -3);
}

TEST_F(DeviceNetwork, SameAddressMatchesAndReplacesOnlyAPlaceholder) {
    const u16 port = unit.GetPort();
    EXPECT_TRUE(device->MatchesIdentifier(MakeRecord(7, 1)));
    EXPECT_FALSE(device->MatchesIdentifier(MakeRecord(8, 1)));
    EXPECT_TRUE(device->MatchesIdentifier(MakeRecord(8, port)));
    EXPECT_EQ(device->GetIdentifier()->GetInstanceLocation(), 7u);

    device->SetIdentifier(MakeRecord(1, port));
    EXPECT_TRUE(device->MatchesIdentifier(MakeRecord(8, port)));
    EXPECT_EQ(device->GetIdentifier()->GetInstanceLocation(), 8u);
}

TEST_F(DeviceNetwork, RefreshTakesTheNameOnlyFromTheSameUnit) {
    const Bytes own = Serialize(*device->GetIdentifier());
    DeviceIdentifier out;
    for (const Bytes& answer :
         {Array({own}), Array({Serialize(MakeRecord(8, 0)), Text("x")}), Hex("01")}) {
        Answer(kIdentity, answer);
        EXPECT_EQ(device->RefreshIdentifier(out), E_FAIL);
    }
    EXPECT_FALSE(device->IsReady());

    Answer(kIdentity, Array({own, Int32(1)}));
    EXPECT_EQ(device->RefreshIdentifier(out), 0) << "a name that is no text counts as empty";

    Answer(kIdentity, Array({own, Text("B\xC3\xBChne")}));
    EXPECT_EQ(device->RefreshIdentifier(out), 0);
    EXPECT_EQ(device->GetName(), L"B\u00FChne");
    EXPECT_EQ(out.GetPort(), unit.GetPort());
    EXPECT_TRUE(device->IsReady());
    EXPECT_TRUE(WaitUntil([&] { return unit.GetClientCount() == 0; }));

    ASSERT_EQ(Connect(), 0);
    const int accepted = unit.GetAcceptedCount();
    EXPECT_EQ(device->RefreshIdentifier(out), 1);
    EXPECT_EQ(unit.GetAcceptedCount(), accepted);
}

TEST_F(DeviceNetwork, ARecordThatDiffersInAnyOneFieldIsTakenAndReachesTheNextReport) {
    const auto fields = [](const DeviceIdentifier& id) {
        return std::tuple(
            std::wstring(id.GetName().GetText()), std::wstring(id.GetVendorName().GetText()),
            std::wstring(id.GetProductName().GetText()), id.GetIPAddress(), id.GetPort());
    };
    const struct {
        const char* field;
        std::function<void(DeviceIdentifier&)> change;
    } cases[] = {
        {"name", [](DeviceIdentifier& id) { id.SetName(L"Stage"); }},
        {"vendor name", [](DeviceIdentifier& id) { id.SetVendorName(L"Vendor"); }},
        {"product name", [](DeviceIdentifier& id) { id.SetProductName(L"Product"); }},
        {"address", [](DeviceIdentifier& id) { id.SetIPAddress(kLoopback + 1); }},
        {"port", [](DeviceIdentifier& id) { id.SetPort(id.GetPort() + 1); }},
    };
    ConnectAndShakeHands();
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].field);
        const DeviceIdentifier* const earlier = reporters.Get().back();
        const DeviceIdentifier before = *device->GetIdentifier();
        DeviceIdentifier changed = before;
        cases[index].change(changed);
        ASSERT_NE(fields(changed), fields(before));

        device->SetIdentifier(changed);
        EXPECT_EQ(fields(*device->GetIdentifier()), fields(changed));
        unit.Send(0, Notification(Int32(1), 1));
        const DeviceIdentifier* const refreshed = reporters.Await(index + 2).at(index + 1);
        EXPECT_NE(refreshed, earlier);
        EXPECT_EQ(fields(*refreshed), fields(changed));
        EXPECT_EQ(fields(*earlier), fields(before));
    }
}

class DeviceNetworkCallback : public DeviceNetwork {
protected:
    // Runs `action` inside a report, behind which a second one waits in the same batch.
    void InCallback(const std::function<void()>& action) {
        onReport = [this, action](const Bytes& set) {
            if (set == Set(Empty(), 1)) {
                action();
                mDone.Set();
            }
        };
        ConnectAndShakeHands();
        unit.SendTogether(0, {Notification(Empty(), 1), Notification(Empty(), 2)});
        reports.Await(2);
    }

    void ExpectNoLaterReport() {
        EXPECT_EQ(mDone.Wait(kWaitLimitMs), WAIT_OBJECT_0);
        EXPECT_TRUE(WaitUntil([&] { return device->GetReferenceCount() == 1; }));
        EXPECT_EQ(reports.Get().size(), 2u);
    }

    const PromptScope mPrompt;
    Duvi::TrafficLight mDone;
    Duvi::TrafficLight mProceed;
};

TEST_F(DeviceNetworkCallback, MayDisconnectWhileAnErrorIsBeingDelivered) {
    InCallback([&] {
        unit.Vanish();
        // The other delivery thread has the error once sends fail, and that failure disconnects.
        EXPECT_TRUE(WaitUntil([&] { return device->SetParamValue({1}, mValue) != 0; }));
        EXPECT_EQ(device->Disconnect(), 0);
    });
    ExpectNoLaterReport();
}

TEST_F(DeviceNetworkCallback, MayMakeARequestThatTimesOut) {
    InCallback([&] { EXPECT_EQ(device->GetParamValue({1}, mValue), -1); });
    ExpectNoLaterReport();
}

TEST_F(DeviceNetworkCallback, MayDisconnectWhileTheHostsDisconnectWaitsForIt) {
    InCallback([&] {
        EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(false, 0); }));
        EXPECT_EQ(device->Disconnect(), 0);
    });
    device->Disconnect();
    EXPECT_TRUE(mDone.TryWait());
    ExpectNoLaterReport();
}

TEST_F(DeviceNetworkCallback, IsNotWaitedForByAFailedProbeButByTheNextDisconnect) {
    InCallback([&] {
        mProceed.Wait(kWaitLimitMs);
        // Gives a disconnect that wouldn't wait the time to return.
        Sleep(50);
    });
    unit.StopListening();
    EXPECT_FALSE(Probe() && Probe());
    mProceed.Set();
    device->Disconnect();
    EXPECT_TRUE(mDone.TryWait());
    ExpectNoLaterReport();
}

TEST_F(DeviceNetworkCallback, MayConnectAgainAndHearsNoMoreOfTheOldConnection) {
    InCallback([&] {
        device->Disconnect();
        EXPECT_EQ(Connect(), 0);
        unit.Send(0, Notification(Empty(), 3));
    });
    EXPECT_THAT(reports.Await(3), ElementsAre(kReady, Set(Empty(), 1), Set(Empty(), 3)));
    device->Disconnect();
}

TEST_F(DeviceNetworkCallback, OfTwoDevicesMayDisconnectEachOther) {
    Rig other;
    Inbox<i32> results;
    other.onReport = [&](const Bytes&) { results.Add(device->Disconnect()); };
    InCallback([&] {
        other.reports.Await(1);
        results.Add(other.device->Disconnect());
    });
    ASSERT_EQ(other.Connect(), 0);
    other.unit.Send(0, Handshake(kToken));
    EXPECT_THAT(results.Await(2), ElementsAre(0, 0));
    other.device->Disconnect();
    ExpectNoLaterReport();
}

// One way for a connected device's life to end.
void EndLife(int way) {
    class LWatchedDevice : public LDeviceNetwork {
    public:
        LWatchedDevice(const DeviceIdentifier& record, Duvi::TrafficLight& gone)
            : LDeviceNetwork(record), mGone(gone) {}
        ~LWatchedDevice() override { mGone.Set(); }

    private:
        Duvi::TrafficLight& mGone;
    };

    Duvi::TrafficLight gone;
    Rig rig;
    rig.device = Duvi::MakeRC<LWatchedDevice>(*rig.device->GetIdentifier(), gone);
    Duvi::TrafficLight handedOver;
    Duvi::AtomicRCPtr<LDeviceNetwork> callbacksReference;
    rig.onReport = [&](const Bytes&) {
        handedOver.Wait(kWaitLimitMs);
        if (const RCPtr<LDeviceNetwork> device = callbacksReference.Take(); device && way == 0)
            device->Disconnect();
    };
    rig.ConnectAndShakeHands();
    rig.unit.Send(2, {});

    // 0 and 1: the callback has the last reference, and disconnects first or doesn't.
    if (way < 2)
        callbacksReference = rig.device.Take();
    handedOver.Set();
    // 2 and 3: the host disconnects. 4 and 5: it merely lets go. In 3 and 5 the unit has gone.
    if (way == 3 || way == 5)
        rig.unit.Vanish();
    if (way == 2 || way == 3)
        rig.device->Disconnect();
    rig.device = nullptr;

    ASSERT_EQ(gone.Wait(kWaitLimitMs), WAIT_OBJECT_0);
    EXPECT_TRUE(WaitUntil([&] { return rig.unit.GetClientCount() == 0; }));
}

TEST(DeviceNetworkLifetime, RepeatedConnectsLeaveNothingBehind) {
    constexpr int kWays = 6;
    // GoogleTest starts a thread of its own with a thread's first trace.
    SCOPED_TRACE("before the threads are counted");
    const int threads = CountThreads();
    const auto settle = [&] { return WaitUntil([&] { return CountThreads() <= threads; }); };
    for (int way = 0; way < kWays; ++way)
        EndLife(way);
    ASSERT_TRUE(settle());

    const int handles = CountOpenHandles();
    for (int round = 0; round < 5 * kWays; ++round) {
        SCOPED_TRACE(round % kWays);
        const PromptScope prompt;
        EndLife(round % kWays);
    }
    EXPECT_TRUE(settle());
    // A lock makes its event with itself, so any object that stayed would show here.
    EXPECT_TRUE(WaitUntil([&] { return CountOpenHandles() <= handles; }))
        << CountOpenHandles() - handles;
}

}  // namespace
