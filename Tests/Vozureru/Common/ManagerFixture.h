#pragma once

#include "Vozureru/Common/DeviceFixtures.h"
#include "Vozureru/Common/DeviceManager.h"

/// The instance names of the devices that a scan lists, in order.
inline std::vector<std::wstring> Scan(LDeviceManager& manager) {
    Duvi::VariantBase ids;
    EXPECT_EQ(manager.FindDevices(ids), 0);
    EXPECT_TRUE(ids.IsArray());

    std::vector<std::wstring> names;
    Duvi::VariantBase::ElementReader reader(ids);
    for (Duvi::VariantBase id; reader.ReadNext(id);)
        names.push_back(Duvi::DeviceIdentifier(id).GetInstanceGUIDString().GetText());
    return names;
}

/// A registered instance with a server and a listener of its own.
struct ServedInstance {
    explicit ServedInstance(Support::DriverRegistry& registry) : name(registry.AddInstance()) {}

    i32 Connect(LDeviceManager& manager) {
        return manager.ConnectDevice(id, &Listener::Callback, &listener);
    }

    const std::wstring name;
    const Duvi::DeviceIdentifier id = IdentifierOf(name);
    ScriptedServer server{Support::DeviceKeyOf(name)};
    Listener listener;
};
