#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <new>
#include <thread>

#include "Support/ProcessProbes.h"
#include "Vozureru/Dll/DllTest.h"

namespace {

class Lifetime : public DllTest {
protected:
    void Unload() {
        mDll.reset();
        ASSERT_EQ(GetModuleHandleW(Support::LoadedLibrary::kFileName), nullptr);
    }

    /// Returns once the callback has begun `work`.
    static void RunInCallback(Unit& unit, const std::function<void()>& work) {
        const auto begun = std::make_shared<std::atomic<bool>>();
        unit.reports.hook = [=](const auto&, const auto&) {
            *begun = true;
            work();
        };
        unit.server.Notify(Wire::Notification(Wire::Int32(1), 1));
        ASSERT_TRUE(WaitUntil([&] { return begun->load(); }));
    }
};

TEST_F(Lifetime, ResultsAndCopiesOfReportsOutliveTheLibrary) {
    const Bytes nested = Wire::Array({Wire::Text("kept"), Wire::Array({Wire::Int32(1)})});
    Unit& unit = AddConnectedUnit();
    VariantFast devices, fast, report;
    Duvi::VariantEx ex, values;
    VariantBase base, reporter;
    unit.reports.hook = [&](const VariantBase& device, const VariantBase& set) {
        reporter = device;
        report.Assign(static_cast<const Duvi::IVariant&>(set));
    };

    mDll->FindDevices(nullptr, 0, devices);
    mDll->GetParamValue(unit.id, {1, FromBytes(nested)}, fast);
    mDll->GetParamValue(unit.id, {1, FromBytes(Wire::Text("kept"))}, ex);
    mDll->GetParamValue(unit.id, {1, FromBytes(nested)}, base);
    mDll->GetParamValues(unit.id, FromBytes(nested), values);
    unit.server.Notify(Wire::Frame(0, -6, nested));
    unit.reports.Next();
    Unload();

    EXPECT_EQ(ToBytes(devices.GetAt(0)), ToBytes(unit.id));
    EXPECT_EQ(ToBytes(reporter), ToBytes(unit.id));
    EXPECT_STREQ(fast.GetAt(0).GetString(), "kept");
    EXPECT_STREQ(report.GetAt(0).GetString(), "kept");
    EXPECT_STREQ(ex.GetString(), "kept");
    EXPECT_EQ(ToBytes(base), nested);
    EXPECT_EQ(ToBytes(values), nested);
}

TEST_F(Lifetime, UnloadingDisconnectsAndLeavesNoHandleOrThread) {
    constexpr int kRounds = 10;
    mDll->PinImports();
    const int threads = Support::CountThreads();
    const int handles = Support::CountOpenHandles();
    for (int round = 0; round < kRounds; ++round) {
        Unit& unit = AddUnit();
        ASSERT_EQ(Connect(unit), 0);

        // In the other rounds the unload races with the first report.
        if (round % 2 == 0)
            unit.reports.Next();
        Unload();
        ASSERT_TRUE(WaitUntil([&] { return unit.server.CountDisconnections() == 1; }));
        mUnits.clear();
        mDll.emplace();
    }
    EXPECT_TRUE(WaitUntil([&] { return Support::CountThreads() <= threads; }));

    // The system keeps the odd handle from a feature's first use. A leak would leave one a round.
    EXPECT_LT(Support::CountOpenHandles() - handles, kRounds / 2);
}

TEST_F(Lifetime, UnloadingWaitsForAReportWhoseCallsAreRefused) {
    Unit& unit = AddConnectedUnit();
    std::atomic<bool> refused = false;
    RunInCallback(unit, [&, isConnected = mDll->IsDeviceConnected, release = mDll->ReleaseAll] {
        refused =
            WaitUntil([&] { return isConnected(unit.id, false, 0) == -1; }) && release() == -1;
    });
    Unload();
    EXPECT_TRUE(refused);
}

TEST_F(Lifetime, ReleaseWaitsForAReportThatCallsBackIn) {
    Unit& unit = AddConnectedUnit();
    std::atomic<bool> finished = false;
    RunInCallback(unit, [&] {
        VariantBase devices;
        finished = WaitUntil([&] { return unit.server.CountDisconnections() == 1; }) &&
                   mDll->FindDevices(nullptr, 0, devices) == 0 && mDll->ReleaseAll() == 0;
    });
    EXPECT_EQ(mDll->ReleaseAll(), 0);
    EXPECT_TRUE(finished);
}

TEST_F(Lifetime, DisconnectWaitsForAReportOfADeviceThatHasBeenReleased) {
    for (const bool listedAgain : {false, true}) {
        SCOPED_TRACE(listedAgain);
        Unit& unit = AddConnectedUnit();
        std::atomic<bool> released = false;
        std::atomic<bool> mayReturn = false;
        RunInCallback(unit, [&] {
            VariantBase devices;
            mDll->ReleaseAll();
            if (listedAgain)
                mDll->FindDevices(nullptr, 0, devices);
            released = true;
            EXPECT_TRUE(WaitUntil([&] { return mayReturn.load(); }));
        });
        ASSERT_TRUE(WaitUntil([&] { return released.load(); }));

        auto disconnect = std::async(std::launch::async, mDll->DisconnectDevice, unit.id);
        EXPECT_EQ(disconnect.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        mayReturn = true;
        EXPECT_EQ(disconnect.get(), listedAgain ? 0 : -2);
        EXPECT_EQ(unit.reports.Next(), SetOf(1, 1));
    }
}

TEST_F(Lifetime, UnloadingIsSafeAsSoonAsACallbackHasReleasedEverything) {
    Unit& unit = AddConnectedUnit();
    std::atomic<bool> released = false;
    RunInCallback(unit, [&] {
        mDll->ReleaseAll();
        released = true;
        // Still inside the report when the unload comes, as far as a pause can see to that.
        Sleep(100);
    });
    ASSERT_TRUE(WaitUntil([&] { return released.load(); }));
    Unload();
    EXPECT_FALSE(unit.reports.IsEmpty());
}

class Exit : public Lifetime {
protected:
    static constexpr int kExitCode = 42;

    [[noreturn]] void ExitWithEveryThreadBusy() {
        AddConnectedUnit();
        RunInCallback(AddConnectedUnit(), [] { Sleep(INFINITE); });

        Unit& stalled = AddConnectedUnit();
        stalled.server.SetScript([](ScriptedServer&, const Request&) { return true; });
        std::thread([&] { Echoes(stalled, 1); }).detach();
        EXPECT_TRUE(WaitUntil([&] { return !stalled.server.TakeMessages().empty(); }));
        std::exit(kExitCode);
    }

    void ExitFromTheCallback() {
        RunInCallback(AddConnectedUnit(), [] { std::exit(kExitCode); });
        Sleep(Support::kWaitLimitMs);
    }
};

TEST_F(Exit, WaitsForNoReaderReportOrRequest) {
    EXPECT_EXIT(ExitWithEveryThreadBusy(), testing::ExitedWithCode(kExitCode), "");
}

TEST_F(Exit, WorksFromTheCallback) {
    EXPECT_EXIT(ExitFromTheCallback(), testing::ExitedWithCode(kExitCode), "");
}

using Exceptions = DllTest;

TEST_F(Exceptions, OfTheHostsOwnVariantPassThroughAndLeaveNoLockHeld) {
    struct NoRoom : VariantBase {
        void* Allocate(u32) override { throw std::bad_alloc(); }
    };
    Unit& unit = AddConnectedUnit();
    NoRoom result;

    EXPECT_THROW(mDll->FindDevices(nullptr, 0, result), std::bad_alloc);
    EXPECT_THROW(mDll->GetParamValue(unit.id, {1, FromBytes(Wire::Text("long"))}, result),
                 std::bad_alloc);

    Support::RunOnThreads(1, [&](int) {
        VariantBase devices;
        EXPECT_EQ(mDll->FindDevices(nullptr, 0, devices), 0);
        EXPECT_TRUE(Echoes(unit, 5));
    });
}

TEST_F(Exceptions, ThrownInsideTheLibraryReachTheHost) {
    if (sizeof(void*) > 4)
        GTEST_SKIP() << "only a 32-bit process is sure to run out of memory";

    // It only claims to hold its bytes. Making room for them fails before any is read.
    struct Enormous : VariantBase {
        Enormous() {
            SetBuffer(nullptr, 1);
            mRaw.size = 0x7FFF0000;
        }
    };
    Unit& unit = AddConnectedUnit();
    EXPECT_THROW(mDll->RequestParamValues(unit.id, Enormous()), std::bad_alloc);
    EXPECT_TRUE(Echoes(unit, 5));
}

}  // namespace
