#include <gmock/gmock.h>

#include <cstring>
#include <future>

#include "Support/ProcessProbes.h"
#include "Vozureru/Common/ManagerFixture.h"

using Duvi::VariantBase;
using Duvi::VariantFast;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

const std::wstring kLocatedInstance = L"0000000000000000AABBCCDDEEFF1234";

class Manager : public testing::Test {
protected:
    void TearDown() override {
        barrier.Open();
        manager.ReleaseAll();
    }

    Support::DriverRegistry registry;
    ServedInstance unit{registry};
    Barrier barrier;
    LDeviceManager manager;
};

TEST_F(Manager, ConnectScansOnlyForAnIdentifierWithoutALocation) {
    registry.AddInstance(kLocatedInstance);
    EXPECT_EQ(manager.ConnectDevice(VariantBase(), nullptr, nullptr), -2);
    EXPECT_EQ(manager.ConnectDevice(IdentifierOf(kLocatedInstance), nullptr, nullptr), -2);
    EXPECT_FALSE(manager.FindDevice(unit.id));

    EXPECT_EQ(manager.ConnectDevice(IdentifierOf(L"11"), nullptr, nullptr), -2);
    EXPECT_TRUE(manager.FindDevice(unit.id));
    manager.ReleaseAll();
    EXPECT_EQ(unit.Connect(manager), 0);
    EXPECT_EQ(unit.Connect(manager), -5);
}

TEST_F(Manager, AllButOneOfSeveralConnectsFindTheDeviceConnected) {
    std::vector<i32> results(3);
    Support::RunOnThreads(3, [&](int index) { results[index] = unit.Connect(manager); });
    EXPECT_THAT(results, UnorderedElementsAre(0, -5, -5));
}

TEST_F(Manager, ADeviceThatIsConnectingStaysWithinReach) {
    unit.server.SetScript(BeforeCode(-3, [&](auto&) { barrier.Pass(); }));
    auto connect = std::async(std::launch::async, [&] { return unit.Connect(manager); });
    ASSERT_TRUE(barrier.IsReached());
    EXPECT_THAT(Scan(manager), ElementsAre(unit.name));
    manager.ReleaseAll();

    barrier.Open();
    EXPECT_EQ(connect.get(), 0);
    const auto device = manager.FindDevice(unit.id);
    EXPECT_TRUE(device && device->IsConnected(false, 0));
}

TEST_F(Manager, ReleaseAllWaitsForACallbackThatCallsBackIn) {
    unit.listener.onReport = [&](auto&) {
        barrier.Pass();
        EXPECT_FALSE(manager.FindDevice(unit.id));
        manager.ReleaseAll();
        EXPECT_THAT(Scan(manager), ElementsAre(unit.name));
    };
    ASSERT_EQ(unit.Connect(manager), 0);
    ASSERT_TRUE(barrier.IsReached());

    auto release = std::async(std::launch::async, [&] {
        manager.ReleaseAll();
        return unit.listener.GetReports().size();
    });
    EXPECT_TRUE(WaitUntil([&] { return unit.server.CountDisconnections() == 1; }));
    barrier.Open();
    EXPECT_EQ(release.get(), 1u);
}

TEST_F(Manager, ReleaseAllClosesEveryConnectionBeforeItWaitsForAReport) {
    ServedInstance other(registry);
    unit.listener.onReport = other.listener.onReport = [&](auto&) { barrier.Pass(); };
    ASSERT_EQ(unit.Connect(manager), 0);
    ASSERT_EQ(other.Connect(manager), 0);
    ASSERT_TRUE(WaitUntil([&] {
        return manager.FindDevice(unit.id)->IsReporting() &&
               manager.FindDevice(other.id)->IsReporting();
    }));

    const auto release = std::async(std::launch::async, [&] { manager.ReleaseAll(); });
    EXPECT_TRUE(WaitUntil([&] {
        return unit.server.CountDisconnections() == 1 && other.server.CountDisconnections() == 1;
    }));
    barrier.Open();
}

TEST_F(Manager, AScanKeepsADeviceWhoseReportOutlastsItsConnection) {
    unit.listener.onReport = [&](auto& id) {
        manager.FindDevice(id)->Disconnect();
        barrier.Pass();
    };
    ASSERT_EQ(unit.Connect(manager), 0);
    ASSERT_TRUE(barrier.IsReached());
    Scan(manager);
    EXPECT_TRUE(manager.FindDevice(unit.id)->IsReporting());
}

TEST_F(Manager, DestructionOutlastsWhateverTheLastReportDoes) {
    ServedInstance other(registry);
    const int threads = Support::CountThreads();
    auto doomed = Duvi::MakeRC<LDeviceManager>();
    unit.listener.onReport = [&, &manager = *doomed](auto&) {
        manager.ReleaseAll();
        barrier.Pass();
        EXPECT_EQ(other.Connect(manager), 0);
    };
    ASSERT_EQ(unit.Connect(*doomed), 0);
    ASSERT_TRUE(barrier.IsReached());

    auto destroy = std::async(std::launch::async, [&] { doomed = nullptr; });
    EXPECT_EQ(destroy.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    barrier.Open();
    destroy.get();
    EXPECT_EQ(unit.listener.GetReports().size(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return other.server.CountDisconnections() == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return Support::CountThreads() <= threads; }));
}

TEST_F(Manager, ACallbackMayDestroyIt) {
    const int threads = Support::CountThreads();
    auto doomed = Duvi::MakeRC<LDeviceManager>();
    unit.listener.onReport = [&](auto&) {
        barrier.Pass();
        doomed = nullptr;
    };
    ASSERT_EQ(unit.Connect(*doomed), 0);
    barrier.Open();
    unit.listener.WaitFor(1);
    EXPECT_TRUE(WaitUntil([&] { return Support::CountThreads() <= threads; }));
}

TEST_F(Manager, DescribesAListedDeviceAndCutsALongName) {
    const std::wstring longName(35, L'\u00E4');
    registry.SetInstanceSubKey(kLocatedInstance, L"UserDefinedName", longName);
    Scan(manager);
    DeviceInfo info;
    std::memset(&info, '?', sizeof(info));
    EXPECT_EQ(manager.GetDeviceInfo(IdentifierOf(kLocatedInstance), &info, 0, 99), 0);

    const auto name = [](std::string_view text) {
        Bytes field(64, '?');
        *std::ranges::copy(text, field.begin()).out = field.back() = 0;
        return field;
    };
    std::string cut;
    while (cut.size() < 63)
        cut += cut.size() % 2 ? '\xA4' : '\xC3';
    const Duvi::ByteSpan bytes = Duvi::BytesOf(info);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()),
              Wire::Join({Support::Hex("01020304 09120000 01000000 DECAFBAD"), name("Veravozi"),
                          name("Zodozer"), Wire::Words({0x1209, 1}),
                          Support::Hex("0000000000000000 AABBCCDDEEFF 1234"),
                          Support::Hex("FFEEDDCCBBAA0000 3412"), name(cut),
                          Support::Hex("3F3F 00000000 00000000 00 3F3F3F")}));
}

TEST_F(Manager, DescribesAnUnlistedDeviceByItsIdentifierAlone) {
    Duvi::DeviceIdentifier id = IdentifierOf(kLocatedInstance);
    id.SetName(L"Ignored");
    id.SetIPAddress(99);
    DeviceInfo info{};
    EXPECT_EQ(manager.GetDeviceInfo(id, &info, 0, 99), E_FAIL);
    EXPECT_EQ(info.instanceIndex, 0x1234);
    EXPECT_EQ(info.flag, 1);
    EXPECT_STREQ(info.deviceName, "");

    EXPECT_EQ(manager.GetDeviceInfo(Parsed(Wire::Text("junk")), &info, 0, 0), 1);
    EXPECT_EQ(info.vendorId, 0u);
    EXPECT_EQ(info.flag, 0);
}

TEST_F(Manager, SendsASetEntryByEntry) {
    const Bytes first = Wire::Entry(Wire::Int32(1), 10, Wire::Text("left"));
    const Bytes last = Wire::Entry(Wire::Int32(2), 20);
    const auto values = Parsed<ParamValues>(Wire::Array({first, Wire::Int32(5), last}));
    EXPECT_EQ(manager.SetParamValues(unit.id, values), -2);
    Scan(manager);
    EXPECT_EQ(manager.SetParamValues(unit.id, values), E_FAIL);
    EXPECT_EQ(manager.SetParamValues(unit.id, {}), 0);

    ASSERT_EQ(unit.Connect(manager), 0);
    unit.server.TakeMessages();
    EXPECT_EQ(manager.SetParamValues(unit.id, values), 0);
    manager.ReleaseAll();
    ASSERT_TRUE(WaitUntil([&] { return unit.server.CountDisconnections() == 1; }));
    const auto set = [](const Bytes& entry) { return Wire::Frame(0, -6, Wire::Array({entry})); };
    EXPECT_THAT(unit.server.TakeMessages(),
                ElementsAre(set(first), set(Wire::Entry(Wire::Empty(), -1)), set(last)));
}

TEST_F(Manager, EndsASetAtAnEntryTooLargeToSend) {
    if (sizeof(void*) == 4)
        GTEST_SKIP() << "a 32-bit process has no room for the frame, and throws";

    // Its form would need more bytes than a result can count, though its elements share one buffer.
    constexpr u32 kMiB = 1 << 20;
    VariantFast piece;
    piece.SetBuffer(std::vector<u8>(kMiB).data(), kMiB);
    const std::vector<VariantFast> pieces(2048, piece);
    const auto entry = [](const VariantFast& value, i32 id) {
        const VariantFast parts[] = {value, VariantFast(id), VariantFast()};
        return VariantFast(parts, 3);
    };
    const VariantFast entries[] = {entry(VariantFast(1), 10),
                                   entry(VariantFast(pieces.data(), 2048), 20),
                                   entry(VariantFast(3), 30)};
    const ParamValues values(VariantFast(entries, 3));

    ASSERT_EQ(unit.Connect(manager), 0);
    unit.server.TakeMessages();
    EXPECT_EQ(manager.SetParamValues(unit.id, values), E_FAIL);
    manager.ReleaseAll();
    ASSERT_TRUE(WaitUntil([&] { return unit.server.CountDisconnections() == 1; }));
    EXPECT_THAT(unit.server.TakeMessages(),
                ElementsAre(Wire::Frame(0, -6, Wire::Array({Wire::Entry(Wire::Int32(1), 10)}))));
}

TEST_F(Manager, CopiesAsManyLocalAddressesAsFit) {
    u32 copied = 99;
    u32 total = 99;
    EXPECT_EQ(LDeviceManager::GetLocalIPAddresses(nullptr, 0, &copied, &total), 0u);
    EXPECT_EQ(copied, 0u);

    std::vector<u32> addresses(total + 1);
    EXPECT_EQ(LDeviceManager::GetLocalIPAddresses(addresses.data(), total + 1, &copied, &total),
              addresses.size() - 1);
    EXPECT_EQ(copied, total);
    EXPECT_THAT(addresses, testing::Contains(0x7F000001));
    EXPECT_EQ(addresses.back(), 0u);
}

}  // namespace
