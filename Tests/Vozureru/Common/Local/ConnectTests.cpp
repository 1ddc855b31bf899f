/*
 * Connects a device to a scripted server over a request pipe and a notification pipe, and takes
 * the connection down again under load. A connect asks for a token and for readiness, which it
 * needs, and then for three names, which it can do without. It returns 0 when the device is ready,
 * 1 when it is connected without saying so, -6 when it fails and E_FAIL when another connect got
 * there first. Reports run on a reader thread, so the tests hold a report or a request at a
 * barrier to fix the moment at which a disconnect meets it.
 */
#include <gmock/gmock.h>

#include <future>

#include "Support/ProcessProbes.h"
#include "Vozureru/Common/DeviceFixtures.h"

using Duvi::VariantBase;
using Duvi::VariantFast;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

using Connecting = AttachedDeviceTest;
using Disconnecting = AttachedDeviceTest;

// Long enough for a call that doesn't wait to have returned, as a rule. Too short only hides a
// fault.
constexpr std::chrono::milliseconds kGlance(100);

TEST_F(Connecting, AsksForTheSystemParametersAndTakesTheNames) {
    EXPECT_FALSE(device->IsConnected(true, 0));
    EXPECT_EQ(Connect(), 0);
    EXPECT_TRUE(device->IsConnected(true, 0));
    EXPECT_EQ(Connect(), E_FAIL);

    const auto ask = [](i32 id) { return Wire::Frame(2, id, Wire::Empty()); };
    // The order counts: token (-3) and readiness (-4) come first, then vendor, product and device
    // name.
    EXPECT_THAT(server.TakeMessages(), ElementsAre(ask(-3), ask(-4), ask(-9), ask(-10), ask(-8)));
    EXPECT_EQ(device->GetName(), L"Unit");
    EXPECT_EQ(device->GetVendorName(), L"Vendor");
    EXPECT_EQ(device->GetProductName(), L"Product");
}

TEST_F(Connecting, SucceedsWithOneUnlessTheDeviceSaysThatItIsReady) {
    for (const Bytes& reply : {Wire::ValueReply(Wire::Bool(false)), Wire::Words({16, 0, 0, 0})}) {
        server.SetScript(OnCode(-4, [=](ScriptedServer& server) { server.Reply(reply); }));
        EXPECT_EQ(Connect(), 1);
        EXPECT_TRUE(Echoes(5));
        // Without this the next round's connect would return E_FAIL.
        device->Disconnect();
    }
}

// The handshake arrives before the server dies, but a connect that fails must not pass it on. A
// reference count of 1 shows that no reader still holds the device.
TEST_F(Connecting, FailsAndReportsNothingWhenTheServerDiesBeforeBothAnswers) {
    for (const i32 code : {-3, -4}) {
        ServedDevice unit;
        unit.server.SetScript(OnCode(code, [](ScriptedServer& server) {
            server.Notify(Wire::Handshake(ScriptedServer::kToken));
            server.Die();
        }));
        EXPECT_EQ(unit.Connect(), -6);
        EXPECT_FALSE(unit.device->IsConnected(false, 0));
        EXPECT_EQ(unit.device->GetReferenceCount(), 1);
        EXPECT_TRUE(unit.listener.GetReports().empty());
    }
}

TEST_F(Connecting, ClosesThePipesWhenItFailsAndCanBeTriedAgain) {
    // One byte is too little for a reply to the readiness request, so the whole connect fails.
    server.SetScript(OnCode(-4, [](ScriptedServer& server) { server.Reply(Bytes(1)); }));
    EXPECT_EQ(Connect(), -6);
    EXPECT_TRUE(WaitUntil([&] { return server.CountDisconnections() == 1; }));
    server.SetScript({});
    EXPECT_EQ(Connect(), 0);
}

TEST_F(Connecting, KeepsANameThatThePipeLostAndClearsOneWhoseReplyIsOfNoUse) {
    ConnectFully();
    device->Disconnect();

    // The three names meet three fates: the vendor is replaced, the product gets a reply without a
    // value and is cleared, and the device name keeps its old text because the pipe is lost before
    // an answer. None of this makes the connect fail.
    server.SetScript([](ScriptedServer& server, const Request& request) {
        if (request.code == -9)
            server.Reply(Wire::ValueReply(Wire::Text("Z\xC3\xBC")));
        if (request.code == -10)
            server.Reply(Wire::Frame(0, 0, Wire::Array({})));
        if (request.code == -8)
            server.Die();
        // True tells the server that the request is dealt with; the token and readiness requests
        // go on to its usual answers.
        return request.code <= -8;
    });
    EXPECT_EQ(Connect(), 0);
    EXPECT_EQ(device->GetVendorName(), L"Z\u00FC");
    EXPECT_EQ(device->GetProductName(), L"");
    EXPECT_EQ(device->GetName(), L"Unit");
}

TEST_F(Connecting, OnlyOneOfSeveralThreadsOpensThePipes) {
    std::vector<i32> results(3);
    Support::RunOnThreads(3, [&](int index) { results[index] = Connect(); });
    EXPECT_THAT(results, UnorderedElementsAre(0, E_FAIL, E_FAIL));
    EXPECT_EQ(server.CountConnections(), 1);
}

TEST_F(Connecting, FailsWhileAReportOfThePreviousConnectionIsRunning) {
    // The report disconnects its own connection, which must not wait for the report itself.
    // Connecting again is refused from inside the report and, while the barrier holds it, from the
    // test's thread too.
    listener.onReport = [&](auto&) {
        EXPECT_EQ(device->Disconnect(), 0);
        EXPECT_EQ(Connect(), -6);
        barrier.Pass();
    };
    ASSERT_EQ(Connect(), 0);
    ASSERT_TRUE(barrier.IsReached());
    EXPECT_EQ(Connect(), -6);
    EXPECT_FALSE(device->IsConnected(false, 0));

    barrier.Open();
    listener.WaitFor(1);
    // Without a callback, the new connection doesn't run the checks above a second time.
    EXPECT_EQ(device->Connect(nullptr, nullptr), 0);
}

TEST_F(Disconnecting, NeedsNothingFromTheServer) {
    EXPECT_EQ(device->Disconnect(), 0);

    // The server stops at this request, yet setting a value returns 0 and the disconnect goes
    // through, so neither waits for a reply.
    server.SetScript(OnCode(-6, &ScriptedServer::Stall));
    ConnectFully();
    ASSERT_EQ(device->SetParamValue({}, VariantFast()), 0);
    EXPECT_EQ(device->Disconnect(), 0);
    EXPECT_FALSE(device->IsConnected(false, 0));
    EXPECT_FALSE(server.Notify(Wire::Notification(Wire::Int32(1), 1)));

    VariantFast value(7);
    EXPECT_EQ(device->GetParamValue({}, value), E_FAIL);
    // A read that fails leaves the caller's value as it was.
    EXPECT_EQ(value.GetInt32(), 7);
    EXPECT_EQ(device->SetParamValue({}, value), E_FAIL);
    EXPECT_EQ(device->SendRequest(-7, value), E_FAIL);
}

TEST_F(Disconnecting, LetsARequestInProgressFinish) {
    server.SetScript(BeforeCode(1, [&](auto&) { barrier.Pass(); }));
    ConnectFully();
    auto request = std::async(std::launch::async, [&] { return Echoes(5); });
    ASSERT_TRUE(barrier.IsReached());

    auto disconnect = std::async(std::launch::async, [&] { return device->Disconnect(); });
    // The request is held in the server, so a disconnect that returned now would have cut it off.
    EXPECT_EQ(disconnect.wait_for(kGlance), std::future_status::timeout);
    barrier.Open();
    EXPECT_TRUE(request.get());
    EXPECT_EQ(disconnect.get(), 0);
}

TEST_F(Disconnecting, WaitsForARunningReportAndLetsNoOtherBegin) {
    ConnectFully();
    // Set only after the connection is complete, so that the ready report isn't held at the
    // barrier.
    listener.onReport = [&](auto&) { barrier.Pass(); };
    server.Notify(
        Wire::Join({Wire::Notification(Wire::Int32(1), 1), Wire::Notification(Wire::Int32(2), 2)}));
    ASSERT_TRUE(barrier.IsReached());

    const auto disconnect = [&] { return device->Disconnect(); };
    auto first = std::async(std::launch::async, disconnect);
    // The device counts as disconnected before the first call returns. The second call therefore
    // finds nothing to close and must still wait for the running report.
    EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(false, 0); }));
    auto second = std::async(std::launch::async, disconnect);
    EXPECT_EQ(first.wait_for(kGlance), std::future_status::timeout);
    EXPECT_EQ(second.wait_for(kGlance), std::future_status::timeout);

    barrier.Open();
    EXPECT_EQ(first.get(), 0);
    // The second notification came in the same message but is never reported. The other future
    // needs no get: its destructor waits for the call to end.
    EXPECT_THAT(listener.GetReports(), ElementsAre(kReadyReport, Report(1, 1)));
}

TEST_F(Disconnecting, TwoCallbacksMayDisconnectEachOther) {
    ServedDevice other;
    std::atomic<int> arrived = 0;
    // Each callback runs on its own device's reader and disconnects both devices while both
    // reports are still running. If a disconnect made there waited for the other device's report,
    // the two would wait for each other for good.
    const auto disconnectBoth = [&](auto&) {
        ++arrived;
        // Not an exact match, because the other callback may already have raised the count to 3.
        EXPECT_TRUE(WaitUntil([&] { return arrived >= 2; }));
        EXPECT_EQ(device->Disconnect(), 0);
        EXPECT_EQ(other.device->Disconnect(), 0);
        // Neither report ends before both have disconnected.
        ++arrived;
        EXPECT_TRUE(WaitUntil([&] { return arrived == 4; }));
    };
    listener.onReport = other.listener.onReport = disconnectBoth;
    ASSERT_EQ(Connect(), 0);
    ASSERT_EQ(other.Connect(), 0);
    listener.WaitFor(1);
    other.listener.WaitFor(1);
}

TEST_F(Disconnecting, LeavesNoHandleOrThread) {
    const auto cycle = [&] {
        // At once, so that some rounds catch the reader before it has begun.
        ASSERT_EQ(Connect(), 0);
        device->Disconnect();
        EXPECT_EQ(device->GetReferenceCount(), 1);
    };
    // One cycle goes first, so that whatever is set up only once is part of the counts taken
    // below.
    cycle();
    ASSERT_TRUE(WaitUntil([&] { return server.CountDisconnections() == 1; }));
    // The server opens one handle more while it waits.
    const int handles = Support::CountOpenHandles() + 1;
    const int threads = Support::CountThreads();
    for (int round = 0; round < 30; ++round)
        cycle();
    EXPECT_TRUE(WaitUntil([&] { return Support::CountOpenHandles() <= handles; }));
    EXPECT_TRUE(WaitUntil([&] { return Support::CountThreads() <= threads; }));
}

TEST_F(Disconnecting, TheCallbackMayDropTheLastReference) {
    const int threads = Support::CountThreads();
    auto holder = LDeviceLocal::Create(IdentifierOf(instance));
    listener.onReport = [&](auto&) {
        // Holds the callback until the connect has returned, since the test's thread is still
        // using the holder until then.
        barrier.Pass();
        // The reference taken out is a temporary and goes at the end of this statement, so the
        // device is destroyed on its own reader thread.
        holder.Take()->Disconnect();
    };
    ASSERT_EQ(holder->Connect(&Listener::Callback, &listener), 0);
    barrier.Open();
    listener.WaitFor(1);
    EXPECT_TRUE(WaitUntil([&] { return Support::CountThreads() <= threads; }));
}

}  // namespace
