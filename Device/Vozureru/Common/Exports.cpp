#include <algorithm>
#include <initializer_list>
#include <span>
#include <vector>

#include "Vozureru/Common/DeviceManager.h"
#include "Vozureru/Common/Library.h"
#include "Vozureru/Common/Vozureru.h"

using Duvi::IVariant;
using Duvi::VariantBase;
using Duvi::VariantFast;

namespace {

// All that an export which takes no value from the host may ask of the manager. Every other call
// takes one, so only the WithManager that measures the values first hands out the manager itself.
class ManagerWithoutValues {
public:
    explicit ManagerWithoutValues(LDeviceManager& manager) : mManager(manager) {}

    i32 FindDevices(IVariant& out) { return mManager.FindDevices(out); }
    i32 FindRemoteDevices(IVariant& out, u32 a, u32 b, u32 c, u32 d, u32 e, u32 f) {
        return mManager.FindRemoteDevices(out, a, b, c, d, e, f);
    }
    i32 GetLocalNetworkDevices(u32 a, u32 b, IVariant& out) {
        return mManager.GetLocalNetworkDevices(a, b, out);
    }
    void ReleaseAll() { mManager.ReleaseAll(); }

private:
    LDeviceManager& mManager;
};

template <class Operation>
i32 WithManager(Operation operation) {
    LDeviceManager* const manager = gDeviceManager.Get();
    if (!manager)
        return ZEVE_NO_MANAGER;
    ManagerWithoutValues calls(*manager);
    return operation(calls);
}

// A value of the host's, and the number of arrays that lie around it in the frame that carries it.
struct HostValue {
    HostValue(const IVariant& value, u32 levelsAround = 0)
        : value(value), levelsAround(levelsAround) {}

    const IVariant& value;
    u32 levelsAround;
};

// A host's value meets code that goes one call deeper for each level of arrays, which a deep
// enough value would take past the end of the host's stack. So each is measured first, where it
// will lie in its frame, and one that would lie deeper than a device may send is refused before
// anything else reads it.
template <class Operation>
i32 WithManager(std::initializer_list<HostValue> values, Operation operation) {
    LDeviceManager* const manager = gDeviceManager.Get();
    if (!manager)
        return ZEVE_NO_MANAGER;
    const auto isTooDeep = [](const HostValue& host) {
        return Duvi::IsTooDeep(host.value, host.levelsAround);
    };
    return std::ranges::any_of(values, isTooDeep) ? E_INVALIDARG : operation(*manager);
}

template <class Operation>
i32 WithDevice(LDeviceManager& manager, const VariantBase& id, Operation operation) {
    const Duvi::RCPtr<LDeviceBase> device = manager.FindDevice(id);
    if (!device)
        return ZEVE_NO_DEVICE;
    return operation(*device);
}

template <class Operation>
i32 WithDevice(std::initializer_list<HostValue> values, const VariantBase& id,
               Operation operation) {
    return WithManager(values,
                       [&](LDeviceManager& manager) { return WithDevice(manager, id, operation); });
}

// `out` receives what `operation` leaves in its set, also when there is no such device. The request
// is the body of its frame.
template <class Operation>
i32 GetSet(const VariantBase& id, const VariantBase& in, VariantBase& out, Operation operation) {
    return WithManager({id, in}, [&](LDeviceManager& manager) {
        ParamValues reply;
        const i32 result =
            WithDevice(manager, id, [&](LDeviceBase& device) { return operation(device, reply); });
        out.Assign(Duvi::ParamValuesT<VariantBase>(reply));
        return result;
    });
}

ParamKey ToParamKey(const HostParamKey& key) {
    return {key.id, VariantFast(key.qualifier)};
}

// The list is filtered here and assigned once, which has the same effect on every variant class.
void AssignDevices(const VariantBase& found, std::span<const GUID> products, IVariant& devices) {
    if (products.empty() || !found.IsArray()) {
        devices.Assign(found);
        return;
    }

    std::vector<VariantBase> kept;
    VariantBase::ElementReader ids(found);
    for (VariantBase id; ids.ReadNext(id);) {
        GUID product;
        Duvi::DeviceIdentifier(id).GetProductGUID(product);
        if (std::ranges::find(products, product) != products.end())
            kept.push_back(id);
    }
    VariantBase array;
    devices.Assign(array.SetArray(kept.data(), static_cast<u32>(kept.size())));
}

}  // namespace

i32 ZEVE_FindDevices(const GUID* productGuids, u32 count, IVariant& devices) {
    return WithManager([&](ManagerWithoutValues& manager) {
        VariantBase found;
        const i32 result = manager.FindDevices(found);
        AssignDevices(found, {productGuids, count}, devices);
        return result;
    });
}

i32 ZEVE_FindRemoteDevices(const GUID* productGuids, u32 count, IVariant& devices, u32 a, u32 b,
                           u32 c, u32 d, u32 e, u32 f) {
    return WithManager([&](ManagerWithoutValues& manager) {
        VariantBase found;
        const i32 result = manager.FindRemoteDevices(found, a, b, c, d, e, f);
        AssignDevices(found, {productGuids, count}, devices);
        return result;
    });
}

i32 ZEVE_GetLocalNetworkDevices(u32 a, u32 b, IVariant& devices) {
    return WithManager([&](ManagerWithoutValues& manager) {
        return manager.GetLocalNetworkDevices(a, b, devices);
    });
}

i32 ZEVE_GetDeviceInfo(const VariantBase& id, DeviceInfo* info, u32 /*unused*/) {
    return ZEVE_GetLocalNetworkDeviceInfo(id, 0, info);
}

i32 ZEVE_GetLocalNetworkDeviceInfo(const VariantBase& id, u32 expectedAddress, DeviceInfo* info) {
    return WithManager({id}, [&](LDeviceManager& manager) {
        return manager.GetDeviceInfo(id, info, 0, expectedAddress);
    });
}

i32 ZEVE_GetLocalIPAddresses(u32* addresses, u32 capacity, u32* copied, u32* total) {
    return WithManager([&](ManagerWithoutValues&) {
        return static_cast<i32>(
            LDeviceManager::GetLocalIPAddresses(addresses, capacity, copied, total));
    });
}

i32 ZEVE_ConnectDevice(const VariantBase& id, DeviceNotificationCallback callback, void* context) {
    return WithManager({id}, [&](LDeviceManager& manager) {
        return manager.ConnectDevice(id, callback, context);
    });
}

i32 ZEVE_DisconnectDevice(const VariantBase& id) {
    return WithManager({id}, [&](LDeviceManager& manager) { return manager.DisconnectDevice(id); });
}

i32 ZEVE_IsDeviceConnected(const VariantBase& id, bool verify, u32 maxAgeMs) {
    return WithDevice({id}, id, [&](LDeviceBase& device) {
        return device.IsConnected(verify, maxAgeMs) ? ZEVE_OK : ZEVE_NOT_CONNECTED;
    });
}

i32 ZEVE_ReleaseAll() {
    return WithManager([](ManagerWithoutValues& manager) {
        manager.ReleaseAll();
        return ZEVE_OK;
    });
}

// The qualifier is the request's body.
i32 ZEVE_GetParamValue(const VariantBase& id, const HostParamKey& key, IVariant& value) {
    return WithDevice({id, key.qualifier}, id, [&](LDeviceBase& device) {
        return device.GetParamValue(ToParamKey(key), value);
    });
}

i32 ZEVE_GetParamValues(const VariantBase& id, const VariantBase& descriptors,
                        VariantBase& values) {
    return GetSet(id, descriptors, values, [&](LDeviceBase& device, ParamValues& reply) {
        return device.GetParamValues(ParamDescriptors(descriptors), reply);
    });
}

i32 ZEVE_GetParamRanges(const VariantBase& id, const VariantBase& request, VariantBase& ranges) {
    return GetSet(id, request, ranges, [&](LDeviceBase& device, ParamValues& reply) {
        return device.GetParamRanges(ParamRanges(VariantFast(request)), reply);
    });
}

// The value and the qualifier go out in the entry of a set.
i32 ZEVE_SetParamValue(const VariantBase& id, const HostParamKey& key, const IVariant& value) {
    constexpr u32 kInEntry = Duvi::kLevelsAroundParamFields;
    return WithDevice(
        {id, {key.qualifier, kInEntry}, {value, kInEntry}}, id,
        [&](LDeviceBase& device) { return device.SetParamValue(ToParamKey(key), value); });
}

// Each entry goes out in a set of its own, as deep as it lies in the host's.
i32 ZEVE_SetParamValues(const VariantBase& id, const VariantBase& values) {
    return WithManager({id, values}, [&](LDeviceManager& manager) {
        return manager.SetParamValues(id, ParamValues(values));
    });
}

// A one-way request's body is the host's set.
i32 ZEVE_RequestParamValues(const VariantBase& id, const VariantBase& descriptors) {
    return WithDevice({id, descriptors}, id, [&](LDeviceBase& device) {
        return device.SendRequest(kValuesCode, ParamDescriptors(descriptors));
    });
}

i32 ZEVE_RequestParamRanges(const VariantBase& id, const VariantBase& request) {
    return WithDevice({id, request}, id, [&](LDeviceBase& device) {
        return device.SendRequest(kRangesCode, ParamRanges(VariantFast(request)));
    });
}
