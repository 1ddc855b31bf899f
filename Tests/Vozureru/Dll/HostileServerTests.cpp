#include "Vozureru/Dll/DllTest.h"

namespace {

using HostileServer = DllTest;

constexpr u32 kLimit = 16 << 20;
constexpr u32 kNotify = static_cast<u32>(-6);

struct BadMessage {
    const char* why;
    Bytes bytes;
};

// No good as a reply, nor as a notification.
std::vector<BadMessage> MakeBadMessages() {
    const Bytes set = SetOf(1, 1);
    return {
        {"no bytes", {}},
        {"half a length", Hex("0400")},
        {"only a length", Hex("04000000")},
        {"only a header", Wire::Words({12, 0, kNotify})},
        {"a length of 0", Wire::Join({Wire::Words({0, 0, kNotify}), set})},
        {"a length past the limit", Wire::Join({Wire::Words({kLimit + 1, 0, kNotify}), set})},
        {"a length that wraps", Wire::Join({Wire::Words({0xFFFFFFFF, 0, kNotify}), set})},
        {"a message past the limit", Wire::Join({Wire::Frame(0, -6, set), Bytes(kLimit)})},
        {"a one-way request", Wire::Frame(1, -6, set)},
        {"a request", Wire::Frame(2, -6, set)},
        {"no kind", Wire::Frame(3, -6, set)},
        {"a body longer than its frame", Wire::Frame(0, -6, Wire::Words({0xFFFFFFF4, 1, 16}))},
        {"a body of no known type", Wire::Frame(0, -6, Wire::Words({16, 1, 17, 0}))},
        {"a body that is a pointer", Wire::Frame(0, -6, Wire::Words({16, 1, 12, 0xDEADBEEF}))},
        {"deep nesting", Wire::ValueReply(Wire::NestedArrays(50'000), -6)},
    };
}

TEST_F(HostileServer, ABadReplyFailsItsRequestAndTheNextConnectionWorks) {
    Unit& unit = AddConnectedUnit();
    for (const BadMessage& bad : MakeBadMessages()) {
        SCOPED_TRACE(bad.why);
        unit.server.SetScript([&](ScriptedServer& server, const Request& request) {
            const bool isTarget = request.code == 1 || request.code == -7;
            if (isTarget)
                server.Reply(bad.bytes);
            return isTarget;
        });
        const auto reconnect = [&] {
            mDll->DisconnectDevice(unit.id);
            return Connect(unit) == 0 && Echoes(unit, 5);
        };

        VariantFast value(9);
        EXPECT_EQ(mDll->GetParamValue(unit.id, {1, {}}, value), -1);
        EXPECT_TRUE(value.IsEmpty());
        ASSERT_TRUE(reconnect());

        VariantBase values;
        EXPECT_EQ(mDll->GetParamValues(unit.id, FromBytes(SetOf(0, 1)), values), E_FAIL);
        ASSERT_TRUE(reconnect());
    }
}

TEST_F(HostileServer, ABadNotificationEndsTheReportsButNotTheRequests) {
    std::vector<BadMessage> messages = MakeBadMessages();
    messages.push_back({"another code", Wire::Frame(0, -5, SetOf(1, 1))});
    for (const BadMessage& bad : messages) {
        SCOPED_TRACE(bad.why);
        Unit& unit = AddConnectedUnit();
        unit.server.Notify(Wire::Notification(Wire::Int32(1), 2));
        unit.server.Notify(bad.bytes);

        // The reader closes its pipe as it ends.
        EXPECT_TRUE(
            WaitUntil([&] { return !unit.server.Notify(Wire::Notification(Wire::Int32(2), 2)); }));
        EXPECT_EQ(unit.reports.Next(), SetOf(1, 2));
        EXPECT_TRUE(unit.reports.IsEmpty());
        EXPECT_EQ(mDll->IsDeviceConnected(unit.id, true, 0), 0);
        EXPECT_TRUE(Echoes(unit, 5));
        EXPECT_EQ(mDll->DisconnectDevice(unit.id), 0);
    }
}

TEST_F(HostileServer, DyingBeforeTheTokenOrTheFlagFailsTheConnect) {
    for (const i32 code : {-3, -4}) {
        SCOPED_TRACE(code);
        Unit& unit = AddUnit();
        unit.server.SetScript([=](ScriptedServer& server, const Request& request) {
            if (request.code == code)
                server.Die();
            return false;
        });
        EXPECT_EQ(Connect(unit), -6);
        EXPECT_EQ(mDll->IsDeviceConnected(unit.id, true, 0), -3);
        EXPECT_TRUE(unit.reports.IsEmpty());
    }
}

TEST_F(HostileServer, DyingInTheMiddleOfAReplyFailsThatRequestAndAllLaterOnes) {
    Unit& unit = AddConnectedUnit();
    unit.server.SetScript([](ScriptedServer& server, const Request&) {
        server.Reply(Wire::Words({100, 0, 0}));
        server.Die();
        return true;
    });

    VariantBase value;
    EXPECT_EQ(mDll->GetParamValue(unit.id, {1, {}}, value), -1);
    EXPECT_EQ(mDll->GetParamValue(unit.id, {1, {}}, value), E_FAIL);
    EXPECT_EQ(mDll->SetParamValues(unit.id, FromBytes(SetOf(1, 1))), E_FAIL);
    EXPECT_EQ(mDll->IsDeviceConnected(unit.id, true, 0), 0);
    EXPECT_EQ(mDll->DisconnectDevice(unit.id), 0);
}

TEST_F(HostileServer, NeverEndingTheNotificationPipeDoesNotHoldUpADisconnect) {
    Unit& unit = AddConnectedUnit();
    unit.server.SetScript([](ScriptedServer& server, const Request&) {
        server.Stall();
        return true;
    });
    ASSERT_EQ(mDll->SetParamValue(unit.id, {1, {}}, VariantFast(1)), 0);

    // Half a frame, so that the reader is waiting for the rest.
    ASSERT_TRUE(unit.server.Notify(Wire::Words({100, 0, kNotify})));
    EXPECT_EQ(mDll->DisconnectDevice(unit.id), 0);
    EXPECT_EQ(unit.server.CountDisconnections(), 0);
    EXPECT_FALSE(unit.server.Notify(Wire::Notification(Wire::Int32(1), 1)));
}

TEST_F(HostileServer, FloodingTheNotificationPipeBeforeAnAnswerLosesNothing) {
    constexpr i32 kFlood = 200;
    Unit& unit = AddConnectedUnit();
    unit.server.SetScript([](ScriptedServer& server, const Request&) {
        for (i32 number = 0; number < kFlood; ++number)
            server.Notify(Wire::Notification(Wire::Int32(number), 1));
        return false;
    });

    EXPECT_TRUE(Echoes(unit, 5));
    for (i32 number = 0; number < kFlood; ++number)
        ASSERT_EQ(unit.reports.Next(), SetOf(number, 1));
}

}  // namespace
