/*
 * Follows notifications from the scripted server through the device's reader thread to the
 * listener. Nothing is reported until a handshake with the right token has come, but frames that
 * arrive during a connect, even before the token is known, are kept and judged afterwards. The
 * listener stores each report as bytes, and waiting for a number of them is how a test catches up
 * with the reader. When the reader ends it drops its reference to the device, so a count of 1
 * means that no more reports will come.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Vozureru/Common/DeviceFixtures.h"

using Duvi::DeviceIdentifier;
using testing::ElementsAre;
using testing::SizeIs;

namespace {

constexpr i64 kToken = ScriptedServer::kToken;

// The number serves as both value and code, so a report shows which note it came from.
Bytes Note(i32 number) {
    return Wire::Notification(Wire::Int32(number), number);
}

class Notifications : public AttachedDeviceTest {
protected:
    // Answers the readiness request itself, in place of the usual answer that brings a handshake
    // along. The connect succeeds, but no report comes until the test sends a handshake.
    void WithholdHandshake() {
        server.SetScript(OnCode(
            -4, [](ScriptedServer& server) { server.Reply(Wire::ValueReply(Wire::Bool(true))); }));
    }

    // The threader lets go of the device when the reader returns.
    bool ReaderEnds() {
        return WaitUntil([&] { return device->GetReferenceCount() == 1; });
    }
};

TEST_F(Notifications, BeginWithAHandshakeThatCarriesTheToken) {
    WithholdHandshake();
    ASSERT_EQ(Connect(), 0);

    const Bytes rawToken = Support::Hex("8877665544332211");
    const Bytes twoEntries = Wire::Array({Wire::Entry(Wire::Empty(), -4), Wire::Empty()});
    // Nine frames give four reports. The first four are dropped: notes ahead of the handshake, a
    // wrong token, and a right token followed by too few bytes. The handshake with false is
    // accepted and reported as 0, which lets note 3 through. Later a wrong token is dropped again,
    // while the right one followed by 7 is reported as 7. The last frame has two entries and is
    // passed on whole, although its first entry bears the handshake's code.
    for (const Bytes& frame : {
             Note(1),
             Wire::Handshake(kToken + 1),
             Wire::Notification(Wire::Buffer(Wire::Join({rawToken, Bytes(3)})), -4),
             Note(2),
             Wire::Handshake(kToken, false),
             Note(3),
             Wire::Handshake(kToken + 1),
             Wire::Notification(Wire::Buffer(Wire::Join({rawToken, Wire::Words({7})})), -4),
             Wire::Frame(0, -6, twoEntries),
         }) {
        server.Notify(frame);
    }
    EXPECT_THAT(listener.WaitFor(4),
                ElementsAre(Report(0, -2), Report(3, 3), Report(7, -2), twoEntries));
}

TEST_F(Notifications, AreKeptWhenTheyComeBeforeTheTokenAndFillThePipe) {
    constexpr int kCount = 300;
    const Bytes last = Note(kCount);
    // All of this is written before the token request is answered. A connect that didn't read
    // notifications while waiting would leave the server stuck on a full pipe.
    server.SetScript([&last](ScriptedServer& server, const Request& request) {
        if (request.code == -3) {
            server.Notify(Wire::Handshake(kToken));
            for (int number = 1; number < kCount; ++number)
                server.Notify(Note(number));
            // Only the first 20 bytes of the last note go out during the connect; the rest follows
            // once the reader has taken over.
            server.Notify(Duvi::ByteSpan(last).first(20));
        }
        // False for the token request lets the usual answer follow. The readiness answer is given
        // here without a handshake, as one has been sent already.
        return request.code == -4 && server.Reply(Wire::ValueReply(Wire::Bool(true)));
    });
    ASSERT_EQ(Connect(), 0);

    // The frame that was half read when the connect ended is joined too.
    EXPECT_THAT(listener.WaitFor(kCount), SizeIs(kCount));
    server.Notify(Duvi::ByteSpan(last).subspan(20));
    std::vector<Bytes> expected = {kReadyReport};
    for (int number = 1; number <= kCount; ++number)
        expected.push_back(Report(number, number));
    EXPECT_EQ(listener.WaitFor(kCount + 1), expected);
}

TEST_F(Notifications, ThatFloodTheConnectAreReadUpToTheCapAndArriveWholeInOrder) {
    // The cap holds about 256 of these.
    constexpr std::size_t kSize = 64 * 1024;
    // Headers make each frame longer than its value, so fewer whole ones fit than the quotient
    // says. The one on top allows for a frame that is on its way through.
    constexpr int kKeptAtMost = LDeviceLocal::kMaxMessageSize / kSize + 1;
    constexpr int kCount = 320;
    // The fill byte wraps at 256, so values 1 and 257 are alike; the code next to the value still
    // tells them apart.
    const auto value = [](int number) {
        return Wire::Buffer(Bytes(kSize, static_cast<u8>(number)));
    };

    // The flood comes from a thread of its own, which the server would have.
    Duvi::TrafficLight asked;
    std::atomic<int> written = 0;
    const std::jthread flooder([&] {
        if (asked.Wait(Support::kWaitLimitMs) != WAIT_OBJECT_0 ||
            !server.Notify(Wire::Handshake(kToken))) {
            return;
        }
        for (int number = 1;
             number <= kCount && server.Notify(Wire::Notification(value(number), number));
             ++number) {
            ++written;
        }
    });
    // However the test ends, the flooder comes free before it is joined.
    struct Release {
        // Declared after the flooder and so destroyed before it. The pipe ends first, so a flooder
        // still waiting for the light finds nothing to write to once it is let go.
        ~Release() {
            server.EndNotifications();
            asked.Set();
        }
        ScriptedServer& server;
        Duvi::TrafficLight& asked;
    } const release{server, asked};

    int writtenBeforeToken = -1;
    server.SetScript([&](ScriptedServer& server, const Request& request) {
        if (request.code == -3) {
            asked.Set();
            // Gives a reader that would keep everything the time to do so.
            (void)WaitUntil([&] { return written == kCount; }, 3000);
            // Read before the token goes out, while the reader may only keep frames and not report
            // them. Once the token is known, room is made and the flooder can finish.
            writtenBeforeToken = written;
            server.Reply(Wire::ValueReply(Wire::Int64(kToken), -3));
            return true;
        }
        return request.code == -4 && server.Reply(Wire::ValueReply(Wire::Bool(true)));
    });
    ASSERT_EQ(Connect(), 0);
    EXPECT_LE(writtenBeforeToken, kKeptAtMost);

    std::vector<Bytes> expected = {kReadyReport};
    for (int number = 1; number <= kCount; ++number)
        expected.push_back(Wire::Array({Wire::Entry(value(number), number)}));
    const std::vector<Bytes> reports = listener.WaitFor(expected.size());
    ASSERT_EQ(reports.size(), expected.size());
    // Compares by the position of the first difference, so a failure names one report instead of
    // printing some 20 MiB of values.
    EXPECT_EQ(std::ranges::mismatch(reports, expected).in1 - reports.begin(), std::ssize(expected))
        << "reports that arrived as sent";
}

TEST_F(Notifications, ThatCameEarlyOutliveTheirPipe) {
    // The pipe ends after the handshake and before the names are asked for, so the only copy of
    // that report is the one kept during the connect.
    server.SetScript(BeforeCode(-9, &ScriptedServer::EndNotifications));
    ASSERT_EQ(Connect(), 0);
    EXPECT_TRUE(ReaderEnds());
    EXPECT_THAT(listener.GetReports(), ElementsAre(kReadyReport));
}

TEST_F(Notifications, NeedNoSecondHandshakeButOneIsJudgedByTheNewToken) {
    ConnectFully();
    device->Disconnect();
    // The first connection's handshake still counts, so note 1 passes without a new one. The
    // handshake is held until the token is known to be 5 and is then accepted, with false reported
    // as 0.
    server.SetScript(OnCode(-3, [](ScriptedServer& server) {
        server.Notify(Note(1));
        server.Notify(Wire::Handshake(5, false));
        server.Reply(Wire::ValueReply(Wire::Int64(5)));
    }));
    ASSERT_EQ(Connect(), 0);
    server.Notify(Note(2));
    EXPECT_THAT(listener.WaitFor(4),
                ElementsAre(kReadyReport, Report(1, 1), Report(0, -2), Report(2, 2)));
}

TEST_F(Notifications, AreReadWhileARequestWaits) {
    // The server sends 300 notes before it answers. If only the requesting thread read them, the
    // pipe would fill and the answer would never come. The ready report makes it 301.
    server.SetScript(BeforeCode(1, [](ScriptedServer& server) {
        for (int number = 0; number < 300; ++number)
            server.Notify(Note(number));
    }));
    ConnectFully();
    EXPECT_TRUE(Echoes(5));
    EXPECT_THAT(listener.WaitFor(301), SizeIs(301));
}

TEST_F(Notifications, InOneLongMessageAllArriveInOrder) {
    ConnectFully();
    std::vector<Bytes> frames;
    std::vector<Bytes> expected = {kReadyReport};
    for (int number = 0; number < 500; ++number) {
        frames.push_back(Note(number));
        expected.push_back(Report(number, number));
    }
    server.Notify(Wire::Join(frames));
    EXPECT_EQ(listener.WaitFor(expected.size()), expected);
}

TEST_F(Notifications, EndAtTheFirstUnusableFrameWhileRequestsGoOn) {
    // Each frame stands between two good notes, and only the first note may arrive. A length of 12
    // covers the three header words and nothing more. The wrapping length is 4294967216: added to
    // an offset in 32 bits it gives a small end, so a check of the sum alone would let it pass.
    // The nested arrays would exhaust the stack of a reader that followed them without a limit.
    const std::pair<const char*, Bytes> frames[] = {
        {"wrong code", Wire::Frame(0, -5, Report(2, 2))},
        {"wrong kind", Wire::Frame(1, -6, Report(2, 2))},
        {"too short", Wire::Words({12, 0, 0xFFFFFFFA})},
        {"past the message", Wire::Words({1000, 0, 0xFFFFFFFA, 12, 1, 0})},
        {"end that wraps", Wire::Words({0u - 80, 0, 0xFFFFFFFA, 12, 1, 0})},
        {"too deep", Wire::Frame(0, -6, Wire::NestedArrays(5000))},
    };
    for (const auto& [why, frame] : frames) {
        SCOPED_TRACE(why);
        ServedDevice unit;
        unit.ConnectFully();
        unit.server.Notify(Wire::Join({Note(1), frame, Note(3)}));
        // The reader must have ended first, or note 3 could still arrive after the look at the
        // reports.
        EXPECT_TRUE(WaitUntil([&] { return unit.device->GetReferenceCount() == 1; }));
        EXPECT_THAT(unit.listener.GetReports(), ElementsAre(kReadyReport, Report(1, 1)));
        // The notification pipe is closed on the device's side, while the request pipe goes on
        // working.
        EXPECT_FALSE(unit.server.Notify(Note(4)));
        EXPECT_TRUE(unit.device->IsConnected(true, 0));
        EXPECT_TRUE(unit.Echoes(5));
    }
}

TEST_F(Notifications, EndAtALengthAboveTheLimit) {
    ConnectFully();
    // One byte above 16 MiB, and no body follows: the reader must give up on the length alone
    // instead of waiting for the rest.
    server.Notify(Wire::Words({(16 << 20) + 1, 0, 0xFFFFFFFA}));
    EXPECT_TRUE(ReaderEnds());
}

TEST_F(Notifications, AreDrainedForANullCallback) {
    ASSERT_EQ(device->Connect(nullptr, nullptr), 0);
    // Enough notes to fill the pipe, so these writes succeed only if somebody reads them although
    // nobody is told.
    for (int number = 0; number < 300; ++number)
        ASSERT_TRUE(server.Notify(Note(number)));
}

TEST_F(Notifications, FindTheDeviceConnectedAndNamed) {
    // Requests may be made from inside a report, so the reader must hold nothing that a request
    // needs.
    listener.onReport = [&](const DeviceIdentifier& id) {
        EXPECT_TRUE(id == IdentifierOf(instance));
        EXPECT_EQ(id.GetName(), L"Unit");
        EXPECT_TRUE(device->IsConnected(false, 0));
        EXPECT_TRUE(Echoes(5));
    };
    ConnectFully();
}

TEST_F(Notifications, PassIdentifiersThatOutliveRenamesAndKeepOnlyThoseVersions) {
    std::vector<const DeviceIdentifier*> passed;
    // Keeps bare addresses, which stay valid only because the device holds on to every version
    // that it has passed to a report.
    listener.onReport = [&](const DeviceIdentifier& id) { passed.push_back(&id); };
    ConnectFully();

    // Every version that the device has had, whether a report passed it or not.
    std::vector<std::weak_ptr<const DeviceIdentifier>> versions = {device->GetIdentifier()};
    const auto countAlive = [&] {
        return std::ranges::count_if(versions,
                                     [](const auto& version) { return !version.expired(); });
    };
    DeviceIdentifier renamed = *passed.at(0);
    const auto rename = [&](const std::wstring& name) {
        renamed.SetName(name.c_str());
        device->SetIdentifier(renamed);
        // Only a weak pointer is kept, so the test itself keeps no version alive.
        versions.push_back(device->GetIdentifier());
    };

    // Only the version that a report passed, and the current one, outlast these.
    for (int round = 0; round < 1000; ++round)
        rename(std::to_wstring(round));
    // One is the version that the ready report passed, the other is the last of the thousand
    // names.
    EXPECT_EQ(countAlive(), 2);

    // Nothing changes between the two reports of a round, so both pass the same version.
    constexpr int kRounds = 10;
    for (int round = 1; round <= kRounds; ++round) {
        rename(L"Round " + std::to_wstring(round));
        ASSERT_TRUE(server.Notify(Note(2 * round)));
        listener.WaitFor(2 * round);
        // Sets the same content again, which must not make a new version; otherwise the round's
        // second report would pass another address.
        device->SetIdentifier(renamed);
        ASSERT_TRUE(server.Notify(Note(2 * round + 1)));
        listener.WaitFor(2 * round + 1);
    }
    ASSERT_EQ(passed.size(), 1u + 2 * kRounds);
    // The version of the ready report and one for each round. The last round's version is also the
    // current one, so it adds nothing.
    EXPECT_EQ(countAlive(), 1 + kRounds);

    device->Disconnect();
    EXPECT_STREQ(passed[0]->GetName().GetText(), L"Unit");
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        // The ready report is at 0, so round 1 owns places 1 and 2, and round 10 owns 19 and 20.
        const DeviceIdentifier& first = *passed[2 * round - 1];
        EXPECT_EQ(&first, passed[2 * round]);
        // Equality doesn't look at the name, so a renamed identifier still matches the instance.
        EXPECT_TRUE(first == IdentifierOf(instance));
        EXPECT_EQ(first.GetName().GetText(), L"Round " + std::to_wstring(round));
        EXPECT_STREQ(first.GetVendorName().GetText(), L"Vendor");
    }
}

TEST_F(Notifications, PassWholeIdentifiersWhileAnotherThreadRenamesTheDevice) {
    constexpr int kReports = 300;
    std::vector<const DeviceIdentifier*> passed;
    listener.onReport = [&](const DeviceIdentifier& id) { passed.push_back(&id); };
    ConnectFully();

    // Written by the renaming thread alone, as the list of passed addresses is by the reader; both
    // are read only after the threads are joined and the last report is in.
    std::vector<std::weak_ptr<const DeviceIdentifier>> versions;
    Support::RunOnThreads(2, [&](int index) {
        if (index == 0) {
            for (int number = 0; number < kReports; ++number)
                ASSERT_TRUE(server.Notify(Note(number)));
            return;
        }
        DeviceIdentifier renamed = *device->GetIdentifier();
        for (int round = 0; round < 1000; ++round) {
            renamed.SetName(std::to_wstring(round).c_str());
            device->SetIdentifier(renamed);
            versions.push_back(device->GetIdentifier());
        }
    });
    listener.WaitFor(1 + kReports);

    for (const DeviceIdentifier* id : passed) {
        EXPECT_TRUE(*id == IdentifierOf(instance));
        EXPECT_STREQ(id->GetVendorName().GetText(), L"Vendor");
    }
    // Several reports may pass the same version, so repeated addresses are folded before counting.
    std::ranges::sort(passed);
    const auto distinct =
        std::ranges::distance(passed.begin(), std::ranges::unique(passed).begin());
    const auto alive =
        std::ranges::count_if(versions, [](const auto& version) { return !version.expired(); });
    // Beyond the versions passed, only the current one may live. Fewer is possible too, because
    // the version from before the first rename can have been passed but isn't in the list.
    EXPECT_LE(alive, distinct + 1);
}

}  // namespace
