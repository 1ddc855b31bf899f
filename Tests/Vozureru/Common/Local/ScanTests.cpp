#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Vozureru/Common/ManagerFixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class Scanning : public testing::Test {
protected:
    std::wstring Add(u32 attached, const Support::DriverRegistry::Value& attachTime,
                     const Support::DriverRegistry::Value& detachTime,
                     const std::wstring& name = Support::NewInstanceName()) {
        registry.SetInstanceSubKey(name, L"Attached", attached);
        registry.SetInstanceValue(name, L"LastAttachTime", attachTime);
        registry.SetInstanceValue(name, L"LastDetachTime", detachTime);
        return name;
    }

    Duvi::RCPtr<LDeviceBase> Find(const std::wstring& instance) {
        return manager.FindDevice(IdentifierOf(instance));
    }

    Support::DriverRegistry registry;
    LDeviceManager manager;
};

TEST_F(Scanning, OrdersByLocationThenAttachmentThenTime) {
    EXPECT_THAT(Scan(manager), IsEmpty());

    const auto longGone = Add(0, 900u, 100u);
    const auto justGone = Add(0, 1u, 200u);
    const auto older = Add(1, 300u, 900u);
    const auto newer = Add(1, Wire::Int64(1LL << 40), 1u);
    const auto newest = Add(0, L"9000000000000", 1u);
    registry.SetInstanceSubKey(newest, L"Attached", L"tRUE");
    const auto high = Add(1, 999u, 0u, L"00000000000000000000000000020000");
    const auto low = Add(0, 0u, 0u, L"00000000000000000000000000010000");
    EXPECT_THAT(Scan(manager), ElementsAre(low, high, newest, newer, older, justGone, longGone));
}

TEST_F(Scanning, AValueThatCannotBeReadTakesNothingFromTheOneBefore) {
    const Bytes unreadable(8, 0x7F);
    const auto odd = Add(0, 500u, unreadable);
    registry.SetInstanceSubKey(odd, L"UserDefinedName", unreadable);
    const auto plain = Add(0, 0u, 100u);
    EXPECT_THAT(Scan(manager), ElementsAre(plain, odd));
    EXPECT_EQ(Find(odd)->GetName(), L"");
}

TEST_F(Scanning, ReadsAnInstanceNameAsFarAsItIsHexadecimal) {
    Add(1, 3u, 0u, L"abcdef0123456789ABCDEF0123456789");
    Add(1, 3u, 0u, L"ABCDEF0123456789ABCDEF0123456789 again");
    Add(1, 2u, 0u, L"1G2");
    EXPECT_THAT(Scan(manager), ElementsAre(L"ABCDEF0123456789ABCDEF0123456789",
                                           L"10200000000000000000000000000000"));
}

TEST_F(Scanning, TakesTheValuesOfTheLastOfTwoKeysForOneInstance) {
    // The registry lists a key before the longer keys that begin with its name.
    const std::wstring digits = Support::NewInstanceName();
    Add(0, 1u, 900u, digits);
    registry.SetInstanceSubKey(digits, L"UserDefinedName", L"First");
    const auto twice = Add(1, 9u, 0u, digits + L" again");
    registry.SetInstanceSubKey(twice, L"UserDefinedName", L"Last");
    const auto attached = Add(1, 5u, 0u);
    const auto detached = Add(0, 0u, 500u);

    EXPECT_THAT(Scan(manager), ElementsAre(digits, attached, detached));
    EXPECT_EQ(Find(digits)->GetName(), L"Last");
}

TEST_F(Scanning, TakesNothingFromTheFirstOfTwoKeysForOneInstanceThatTheLastLacks) {
    struct Values {
        std::optional<u32> attached;
        std::optional<u32> attachTime;
        std::optional<u32> detachTime;
        std::optional<std::wstring> name;
    };
    const auto write = [&](const std::wstring& instance, const Values& values) {
        if (values.attached)
            registry.SetInstanceSubKey(instance, L"Attached", *values.attached);
        if (values.attachTime)
            registry.SetInstanceValue(instance, L"LastAttachTime", *values.attachTime);
        if (values.detachTime)
            registry.SetInstanceValue(instance, L"LastDetachTime", *values.detachTime);
        if (values.name)
            registry.SetInstanceSubKey(instance, L"UserDefinedName", *values.name);
    };
    const auto attached = Add(1, 5u, 0u);
    const auto detached = Add(0, 0u, 500u);
    const Values first = {1, 9, 900, L"First"};

    // Where the instance lands among the two others shows whether it is attached, and its times.
    const struct {
        const char* lacking;
        Values last;
        int place;
        const wchar_t* name;
    } cases[] = {
        {"UserDefinedName", {1, 9, 900, {}}, 0, L""},
        {"Attached", {{}, 9, 900, L"Last"}, 1, L"Last"},
        {"LastAttachTime", {1, {}, 900, L"Last"}, 1, L"Last"},
        {"LastDetachTime", {0, 9, {}, L"Last"}, 2, L"Last"},
    };
    for (const auto& [lacking, last, place, name] : cases) {
        SCOPED_TRACE(lacking);
        const std::wstring digits = Support::NewInstanceName();
        write(digits, first);
        write(digits + L" again", last);
        std::vector<std::wstring> expected = {attached, detached};
        expected.insert(expected.begin() + place, digits);

        EXPECT_EQ(Scan(manager), expected);
        EXPECT_STREQ(Find(digits)->GetName().GetText(), name);
        registry.RemoveInstance(digits);
        registry.RemoveInstance(digits + L" again");
    }
}

TEST_F(Scanning, KeepsAndRenamesAConnectedDeviceAndReplacesTheOthers) {
    ServedInstance unit(registry);
    const auto idle = Add(0, 0u, 0u);
    ASSERT_EQ(unit.Connect(manager), 0);
    const auto connectedBefore = Find(unit.name);
    const auto idleBefore = Find(idle);

    EXPECT_THAT(Scan(manager), ElementsAre(unit.name, idle));
    EXPECT_EQ(Find(unit.name), connectedBefore);
    EXPECT_EQ(connectedBefore->GetName(), L"Unit");
    EXPECT_NE(Find(idle), idleBefore);
    EXPECT_EQ(idleBefore->GetReferenceCount(), 1);

    registry.SetInstanceSubKey(unit.name, L"UserDefinedName", L"Studio \u00C4");
    Scan(manager);
    EXPECT_EQ(connectedBefore->GetName(), L"Studio \u00C4");

    registry.RemoveInstance(unit.name);
    registry.RemoveInstance(idle);
    EXPECT_THAT(Scan(manager), ElementsAre(unit.name));
    connectedBefore->Disconnect();
    EXPECT_THAT(Scan(manager), IsEmpty());
}

TEST_F(Scanning, LeavesTheIdentifiersOfReportsWholeUntilItDropsTheirDisconnectedDevice) {
    ServedInstance unit(registry);
    std::vector<std::pair<const Duvi::DeviceIdentifier*, std::wstring>> passed;
    std::vector<std::weak_ptr<const Duvi::DeviceIdentifier>> versions;
    unit.listener.onReport = [&](const Duvi::DeviceIdentifier& id) {
        passed.emplace_back(&id, id.GetName().GetText());
        versions.push_back(manager.FindDevice(id)->GetIdentifier());
    };
    ASSERT_EQ(unit.Connect(manager), 0);
    unit.listener.WaitFor(1);
    for (int round = 1; round <= 3; ++round) {
        registry.SetInstanceSubKey(unit.name, L"UserDefinedName",
                                   L"Name " + std::to_wstring(round));
        Scan(manager);
        ASSERT_TRUE(unit.server.Notify(Wire::Notification(Wire::Int32(round), round)));
        unit.listener.WaitFor(round + 1);
    }
    const auto expectWhole = [&] {
        ASSERT_EQ(passed.size(), 4u);
        for (const auto& [id, name] : passed) {
            EXPECT_TRUE(*id == unit.id);
            EXPECT_EQ(id->GetName().GetText(), name);
        }
        EXPECT_EQ(passed.back().second, L"Name 3");
    };

    expectWhole();
    EXPECT_EQ(manager.DisconnectDevice(unit.id), 0);
    expectWhole();
    EXPECT_THAT(Scan(manager), ElementsAre(unit.name));
    EXPECT_TRUE(
        std::ranges::all_of(versions, [](const auto& version) { return version.expired(); }));
}

TEST_F(Scanning, ManyThreadsSeeEachDeviceOnceAndNeverMissIt) {
    const auto first = Add(1, 2u, 0u);
    const auto second = Add(1, 1u, 0u);
    Scan(manager);
    Support::RunOnThreads(4, [&](int) {
        for (int round = 0; round < 20; ++round) {
            ASSERT_THAT(Scan(manager), ElementsAre(first, second));
            ASSERT_TRUE(Find(second));
        }
    });
}

TEST(DriversKey, IsTheInterfaceKeyInAnyCaseOrElseItsParent) {
    const std::wstring drivers = LR"(Software\Rozevar\Audio\Drivers\)";
    const std::wstring instances = LR"(010203040912000001000000DECAFBAD\Instances\)";
    const auto outer = Support::NewInstanceName();
    const auto inner = Support::NewInstanceName();
    const Support::PrivateRegistry registry;

    LDeviceManager early;
    EXPECT_THAT(Scan(early), IsEmpty());
    registry.CreateKey(drivers + instances + outer);
    EXPECT_THAT(Scan(early), ElementsAre(outer));

    registry.CreateKey(drivers + LR"({210dc231-b1b4-4671-8444-13b109f9d701}\)" + instances + inner);
    LDeviceManager late;
    EXPECT_THAT(Scan(late), ElementsAre(inner));
}

}  // namespace
