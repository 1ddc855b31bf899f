/*
 * Checks that a server which stops answering, stops reading or answers without end holds up a call
 * for its limit and no longer. Each case is a method that gets a connected unit of its own,
 * scripts that unit's server to misbehave and checks the result codes. One test runs the cases on
 * separate threads.
 */
#include "Vozureru/Dll/DllTest.h"

namespace {

class StallingServer : public DllTest {
protected:
    /// The server stops at the first frame with this code, and does the usual after Resume().
    static void StallAt(Unit& unit, i32 code) {
        unit.server.SetScript([=](ScriptedServer& server, const Request& request) {
            if (request.code == code) {
                // Cleared before the stall, so the server stops once and treats later frames with
                // this code as usual.
                server.SetScript({});
                server.Stall();
            }
            return false;
        });
    }

    void AnswerTooLate(Unit& unit) {
        StallAt(unit, 0);
        VariantBase value;
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(mDll->GetParamValue(unit.id, {}, value), -1);
        // GetTickCount64 moves in steps of some 10 to 16 ms, so a bound without slack could fail
        // by one step.
        EXPECT_GE(GetTickCount64() - start, 9'900u);

        // The late answer can now arrive. It must not pass for the reply to the next request, so
        // the connection stays failed until a disconnect and a new connect.
        unit.server.Resume();
        EXPECT_LT(mDll->GetParamValue(unit.id, {}, value), 0);
        EXPECT_EQ(mDll->SetParamValue(unit.id, {}, value), E_FAIL);

        EXPECT_EQ(mDll->DisconnectDevice(unit.id), 0);
        EXPECT_EQ(Connect(unit), 0);
        EXPECT_TRUE(Echoes(unit, 5));
    }

    void StopReading(Unit& unit) {
        StallAt(unit, -6);
        // A set doesn't wait for a reply, so it succeeds though the server stalls on it. The next
        // one, of 1 MiB, fails because nobody drains the pipe.
        EXPECT_EQ(mDll->SetParamValue(unit.id, {}, VariantFast(1)), 0);
        const VariantBase moreThanThePipeHolds = FromBytes(Wire::Buffer(Bytes(1 << 20)));
        EXPECT_EQ(mDll->SetParamValue(unit.id, {}, moreThanThePipeHolds), E_FAIL);
        EXPECT_EQ(mDll->DisconnectDevice(unit.id), 0);
    }

    void TrickleForEver(Unit& unit) {
        unit.server.SetScript([](ScriptedServer& server, const Request&) {
            // One more byte arrives every 100 ms, so a limit that began anew with each read would
            // never run out.
            for (Bytes piece = Wire::Words({1 << 20, 0, 0}); server.Reply(piece); piece = {0})
                Sleep(100);
            return true;
        });
        VariantBase ranges;
        EXPECT_EQ(mDll->GetParamRanges(unit.id, FromBytes(SetOf(0, 1)), ranges), E_FAIL);
    }

    void StallTheConnect(Unit& unit) {
        // The unit comes connected, and connecting it again would give -5 without reaching the
        // stalled frame.
        mDll->DisconnectDevice(unit.id);
        StallAt(unit, -4);
        EXPECT_EQ(Connect(unit), -6);
        EXPECT_LT(mDll->IsDeviceConnected(unit.id, true, 0), 0);
    }

    // Were each of the queued requests given its own time, this would outlast the test's limit.
    void StallWithADisconnectWaiting(Unit& unit) {
        constexpr int kRequests = 8;
        StallAt(unit, 0);
        const ULONGLONG start = GetTickCount64();
        Support::RunOnThreads(kRequests + 1, [&](int index) {
            if (index < kRequests) {
                EXPECT_FALSE(Echoes(unit, index));
            } else {
                // A message at the server proves that a request is under way before the disconnect
                // joins the queue.
                EXPECT_TRUE(WaitUntil([&] { return !unit.server.TakeMessages().empty(); }));
                EXPECT_EQ(mDll->DisconnectDevice(unit.id), 0);
            }
        });
        EXPECT_LT(GetTickCount64() - start, Support::kWaitLimitMs);
    }
};

// Each case waits out the request limit, so they run side by side.
TEST_F(StallingServer, CostsARequestItsLimitAndNoMore) {
    const std::function<void(Unit&)> cases[] = {
        [this](Unit& unit) { AnswerTooLate(unit); },
        [this](Unit& unit) { StopReading(unit); },
        [this](Unit& unit) { TrickleForEver(unit); },
        [this](Unit& unit) { StallTheConnect(unit); },
        [this](Unit& unit) { StallWithADisconnectWaiting(unit); },
    };
    // Units are added here, before the threads start, so that no two threads add one at once.
    std::vector<Unit*> units;
    while (units.size() < std::size(cases))
        units.push_back(&AddConnectedUnit());

    Support::RunOnThreads(std::size(cases), [&](int index) { cases[index](*units[index]); });
}

}  // namespace
