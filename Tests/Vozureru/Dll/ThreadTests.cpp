#include <algorithm>
#include <atomic>
#include <random>

#include "Support/ProcessProbes.h"
#include "Vozureru/Dll/DllTest.h"

using testing::AnyOf;

namespace {

constexpr int kHostThreads = 8;

class HostThreads : public DllTest {
protected:
    static constexpr int kUnits = 4;

    /// Makes one call, and checks its result against all that other threads can bring about.
    void DoAnything(std::mt19937& random) {
        Unit& unit = *std::next(mUnits.begin(), random() % kUnits);
        const auto dice = random() % 100;
        if (dice < 35)
            Get(unit);
        else if (dice < 55)
            EXPECT_THAT(mDll->SetParamValue(unit.id, {1, {}}, VariantFast(1)),
                        AnyOf(0, -2, E_FAIL));
        else if (dice < 75)
            EXPECT_THAT(Connect(unit), AnyOf(0, -5, -6));
        else if (dice < 83)
            GetInfo(unit);
        else if (dice < 91)
            Scan();
        else if (dice < 98)
            EXPECT_THAT(mDll->DisconnectDevice(unit.id), AnyOf(0, -2));
        else
            EXPECT_EQ(mDll->ReleaseAll(), 0);
    }

    void Get(const Unit& unit) {
        const i32 question = ++mQuestions;
        VariantFast answer;
        const i32 result =
            mDll->GetParamValue(unit.id, {1, FromBytes(Wire::Int32(question))}, answer);
        if (result > 0) {
            EXPECT_EQ(answer.GetInt32(), question);
            ++mAnswers;
        } else {
            EXPECT_THAT(result, AnyOf(-2, E_FAIL));
        }
    }

    void GetInfo(const Unit& unit) {
        DeviceInfo info;
        EXPECT_GE(mDll->GetDeviceInfo(unit.id, &info, 0), 0);
        EXPECT_THAT(std::string(info.deviceName), AnyOf("", "Unit", "Named by the user"));
    }

    void Scan() {
        VariantBase devices;
        EXPECT_EQ(mDll->FindDevices(nullptr, 0, devices), 0);
        EXPECT_EQ(devices.GetCount(), u32{kUnits});
    }

    /// Its server reports every set, and its callback calls back in.
    void AddBusyUnit(const std::wstring& instance) {
        mRegistry.SetInstanceSubKey(instance, L"UserDefinedName", L"Named by the user");
        Unit& unit = mUnits.emplace_back(instance);
        unit.server.SetScript([](ScriptedServer& server, const Request& request) {
            if (request.code == -6)
                server.Notify(Wire::Frame(0, -6, request.body));
            return false;
        });
        unit.reports.hook = [this](const Duvi::DeviceIdentifier& device, const VariantBase&) {
            std::mt19937 random(++mReports);
            if (!mCalm)
                DoAnything(random);
            EXPECT_THAT(device.GetName().GetView(), AnyOf(L"Unit", L"Named by the user"));
        };
    }

    /// Goes on until there have been this many further answers and reports. The servers go with
    /// it, so that their handles don't blur a count.
    void Storm(int amount) {
        std::vector<std::wstring> instances;
        while (instances.size() < kUnits)
            AddBusyUnit(instances.emplace_back(mRegistry.AddInstance()));

        const int enough = std::max<int>(mAnswers, mReports) + amount;
        mCalm = false;
        Support::RunOnThreads(kHostThreads, [&](int index) {
            std::mt19937 random(enough + index);
            while ((mAnswers < enough || mReports < enough) && !HasFailure())
                DoAnything(random);
        });
        mCalm = true;

        // The first release waits for the last reports, which may still connect a device.
        mDll->ReleaseAll();
        mDll->ReleaseAll();
        for (const Unit& unit : mUnits) {
            EXPECT_TRUE(WaitUntil([&] {
                return unit.server.CountDisconnections() == unit.server.CountConnections();
            }));
        }
        mUnits.clear();
        for (const std::wstring& instance : instances)
            mRegistry.RemoveInstance(instance);
    }

    std::atomic<bool> mCalm = true;
    std::atomic<i32> mQuestions = 0;
    std::atomic<int> mAnswers = 0;
    std::atomic<int> mReports = 0;
};

TEST_F(HostThreads, MixingEveryCallGivesEachItsOwnReplyAndLeavesNothingBehind) {
    const int threads = Support::CountThreads();

    // The compiler's run-time opens an event, for good, when threads first meet at one of its
    // locks. That can spoil a round or two, while a leak spoils them all.
    bool handlesGrew = true;
    for (int round = 0; round < 5 && handlesGrew; ++round) {
        const int handles = Support::CountOpenHandles();
        Storm(200);
        ASSERT_TRUE(WaitUntil([&] { return Support::CountThreads() <= threads; }));
        handlesGrew = Support::CountOpenHandles() > handles;
    }
    EXPECT_FALSE(handlesGrew);
}

TEST_F(HostThreads, ConnectingAtOnceOpensADeviceOnce) {
    Unit& unit = AddUnit();
    for (int round = 1; round <= 10; ++round) {
        std::vector<i32> results(kHostThreads);
        Support::RunOnThreads(kHostThreads, [&](int index) { results[index] = Connect(unit); });

        EXPECT_THAT(results, testing::Contains(-5).Times(kHostThreads - 1));
        EXPECT_TRUE(Echoes(unit, round));
        EXPECT_EQ(unit.server.CountConnections(), round);
        mDll->ReleaseAll();
    }
}

}  // namespace
