#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Support/ImportPatch.h"
#include "Support/ProcessProbes.h"
#include "Vozureru/Dll/DllTest.h"

namespace {

using Lifetime = DllTest;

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

TEST_F(Lifetime, EveryFunctionRefusesAndWritesNothingOnceTheUnloadHasBegun) {
    Unit& unit = AddConnectedUnit();
    const Support::LoadedLibrary& dll = *mDll;
    const VariantBase& id = unit.id;
    const HostParamKey key{1, {}};
    const VariantBase set = FromBytes(SetOf(1, 1));
    const Bytes mark = Wire::Int32(7);
    VariantBase out = FromBytes(mark);
    VariantFast fastOut(FromBytes(mark));
    DeviceInfo info;
    std::memset(&info, 0xEE, sizeof(info));
    u32 address = 7, copied = 7, total = 7;

    // The library is gone by the time they are checked, so each takes its function along.
    const std::pair<const char*, std::function<i32()>> calls[] = {
        {"ConnectDevice", [f = dll.ConnectDevice, &id] { return f(id, nullptr, nullptr); }},
        {"DisconnectDevice", [f = dll.DisconnectDevice, &id] { return f(id); }},
        {"FindDevices", [f = dll.FindDevices, &out] { return f(nullptr, 0, out); }},
        {"FindRemoteDevices",
         [f = dll.FindRemoteDevices, &out] { return f(nullptr, 0, out, 0, 0, 0, 0, 0, 0); }},
        {"GetDeviceInfo", [f = dll.GetDeviceInfo, &id, &info] { return f(id, &info, 0); }},
        {"GetLocalIPAddresses", [f = dll.GetLocalIPAddresses, &address, &copied,
                                 &total] { return f(&address, 1, &copied, &total); }},
        {"GetLocalNetworkDeviceInfo",
         [f = dll.GetLocalNetworkDeviceInfo, &id, &info] { return f(id, 0, &info); }},
        {"GetLocalNetworkDevices", [f = dll.GetLocalNetworkDevices, &out] { return f(0, 0, out); }},
        {"GetParamRanges", [f = dll.GetParamRanges, &id, &set, &out] { return f(id, set, out); }},
        {"GetParamValue",
         [f = dll.GetParamValue, &id, &key, &fastOut] { return f(id, key, fastOut); }},
        {"GetParamValues", [f = dll.GetParamValues, &id, &set, &out] { return f(id, set, out); }},
        {"IsDeviceConnected", [f = dll.IsDeviceConnected, &id] { return f(id, false, 0); }},
        {"ReleaseAll", [f = dll.ReleaseAll] { return f(); }},
        {"RequestParamRanges", [f = dll.RequestParamRanges, &id, &set] { return f(id, set); }},
        {"RequestParamValues", [f = dll.RequestParamValues, &id, &set] { return f(id, set); }},
        {"SetParamValue", [f = dll.SetParamValue, &id, &key, &set] { return f(id, key, set); }},
        {"SetParamValues", [f = dll.SetParamValues, &id, &set] { return f(id, set); }},
    };
    std::vector<std::pair<std::string, i32>> results;
    RunInCallback(unit, [&, isConnected = dll.IsDeviceConnected] {
        if (WaitUntil([&] { return isConnected(id, false, 0) == -1; })) {
            for (const auto& [name, call] : calls)
                results.emplace_back(name, call());
        }
    });
    Unload();

    EXPECT_EQ(results.size(), std::size(calls));
    for (const auto& [name, result] : results)
        EXPECT_EQ(result, -1) << name;
    EXPECT_EQ(ToBytes(out), mark);
    EXPECT_EQ(ToBytes(fastOut), mark);
    EXPECT_THAT(Duvi::BytesOf(info), testing::Each(0xEE));
    EXPECT_THAT((std::array{address, copied, total}), testing::Each(7u));
    EXPECT_TRUE(unit.server.TakeMessages().empty());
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

// Now and then a new process of Wine's finds the fixed address of the shared user data taken, ends
// before it has begun, and its start fails with ERROR_INTERNAL_ERROR. A death test takes any failed
// start for a broken program and aborts the whole of it, so while this lives, such a start is made
// again.
class StartsAgain {
public:
    /// Has the next `count` starts fail as those that Wine gives up.
    static void GiveUp(int count) { gToGiveUp = count; }
    static int CountLeftToGiveUp() { return std::max(gToGiveUp.load(), 0); }

private:
    static constexpr int kAttempts = 3;

    static BOOL WINAPI Start(const char* application, char* commandLine,
                             SECURITY_ATTRIBUTES* processSecurity,
                             SECURITY_ATTRIBUTES* threadSecurity, BOOL inherit, DWORD flags,
                             void* environment, const char* folder, STARTUPINFOA* startup,
                             PROCESS_INFORMATION* started) {
        const auto attempt = [&] {
            if (gToGiveUp.fetch_sub(1) > 0) {
                SetLastError(ERROR_INTERNAL_ERROR);
                return FALSE;
            }
            return Patch::Original()(application, commandLine, processSecurity, threadSecurity,
                                     inherit, flags, environment, folder, startup, started);
        };
        for (int made = 1;; ++made) {
            if (attempt())
                return TRUE;
            if (GetLastError() != ERROR_INTERNAL_ERROR || made == kAttempts)
                return FALSE;
        }
    }

    using Patch = Support::ImportPatch<decltype(CreateProcessA), Start>;
    static inline std::atomic<int> gToGiveUp = 0;
    const Patch mPatch{"CreateProcessA"};
};

class Exit : public Lifetime {
protected:
    static constexpr int kExitCode = 42;

    const StartsAgain mStartsAgain;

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

TEST_F(Exit, IsTestedEvenWhenWineGivesUpAStart) {
    // One, so that a real start given up after it still has another go.
    StartsAgain::GiveUp(1);
    EXPECT_EXIT(std::exit(kExitCode), testing::ExitedWithCode(kExitCode), "");
    EXPECT_EQ(StartsAgain::CountLeftToGiveUp(), 0);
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
