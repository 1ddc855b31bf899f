#include <algorithm>
#include <vector>

#include "DuviFramework/Utilities/Storage/ArrayUtils.h"
#include "Vozureru/Common/DeviceManager.h"
#include "Vozureru/Common/Local/DeviceLocal.h"
#include "Vozureru/Common/Local/DriverEntries.h"

using Duvi::ConstRCPtr;
using Duvi::DeviceIdentifier;
using Duvi::LightMutex;
using Duvi::LRegistryKey;
using Duvi::RCPtr;

namespace {

struct SupportedProduct {
    bool enabled;
    const wchar_t* vendorName;
    const wchar_t* productName;
    u32 vendorId;
    u32 productId;
};

constexpr SupportedProduct kSupportedProducts[] = {
    {true, L"Veravozi", L"Zodozer", kDriverVendorId, kDriverProductId},
};

// One instance, and the key from which its values are read.
struct Instance {
    DeviceIdentifier id;
    ConstRCPtr<LRegistryKey> key;
};

// Without a subkey for the driver's interface, products lie directly below the drivers key.
RCPtr<LRegistryKey> OpenDriversKey() {
    const RCPtr<LRegistryKey> drivers = MakeDriversKey();
    Duvi::WideStringArray names;
    const i32 index =
        drivers->GetSubKeyNames(names) == 0 ? names.Find(kDriverInterfaceGuid, false, 0) : -1;
    return index < 0 ? drivers : drivers->OpenSubKey(names.ConstAt(index));
}

void AppendInstances(const LRegistryKey& driversKey, const SupportedProduct& product,
                     std::vector<Instance>& instances) {
    DeviceIdentifier productId;
    productId.SetProductGUID(
        DeviceIdentifier::PackProductGUID(product.vendorId, product.productId));
    productId.SetVendorName(product.vendorName);
    productId.SetProductName(product.productName);

    const auto productKey = driversKey.OpenSubKey(productId.GetProductGUIDString());
    const auto instancesKey = productKey ? productKey->OpenSubKey(L"Instances") : nullptr;
    Duvi::ConstRCPtrArray<LRegistryKey, 1, 0> keys;
    if (!instancesKey || instancesKey->GetSubKeys(keys) < 0)
        return;

    for (const ConstRCPtr<LRegistryKey>& key : keys) {
        Instance instance{productId, key};
        instance.id.SetInstanceGUID(key->GetName());

        // Two keys may name one instance, in another case or with more after the digits. The last
        // one describes it, by the values that it has and by those that it lacks.
        const auto earlier = std::ranges::find_if(
            instances, [&](const Instance& other) { return other.id == instance.id; });
        if (earlier != instances.end())
            earlier->key = key;
        else
            instances.push_back(std::move(instance));
    }
}

std::vector<Instance> ReadInstances(const LRegistryKey& driversKey) {
    std::vector<Instance> instances;
    for (const SupportedProduct& product : kSupportedProducts) {
        if (product.enabled)
            AppendInstances(driversKey, product, instances);
    }
    return instances;
}

// Only the scan adds to the list, so all that it holds are attached devices.
LDeviceLocal& AsLocal(const RCPtr<LDeviceBase>& device) {
    return static_cast<LDeviceLocal&>(*device);
}

}  // namespace

void LDeviceManager::FindLocalDevices() {
    const Duvi::Mutex::ScopedLock scanLock(&mScanLock);
    if (!mDriversKey)
        mDriversKey = OpenDriversKey();

    std::vector<RCPtr<LDeviceBase>> found;
    if (mDriversKey) {
        for (const Instance& instance : ReadInstances(*mDriversKey)) {
            RCPtr<LDeviceBase> device = FindDeviceInUse(instance.id);
            if (!device)
                device = LDeviceLocal::Create(instance.id);
            AsLocal(device).ReadInstanceValues(instance.key);
            found.push_back(device);
        }
    }

    // In one step, so that no other thread misses a device that is there before and after.
    const LightMutex::ScopedLock lock(&mListLock);
    RemoveUnusedDevices();
    for (const RCPtr<LDeviceBase>& device : found) {
        if (FindDeviceUnlocked(*device->GetIdentifier()))
            continue;
        mDevices.AppendItem(device);
        // It was in use when it was found, but may have been disconnected and removed since.
        std::erase(mRemoved, device);
    }
    Duvi::ArrayUtils::Sort(mDevices, [](const RCPtr<LDeviceBase>& a, const RCPtr<LDeviceBase>& b) {
        return AsLocal(a).SortsBefore(AsLocal(b));
    });
}

void LDeviceLocal::ReadInstanceValues(const ConstRCPtr<LRegistryKey>& instanceKey) {
    if (!instanceKey)
        return;

    const auto attached = ReadDriverValue(instanceKey->OpenSubKey(L"Attached"), L"");
    const auto name = ReadDriverValue(instanceKey->OpenSubKey(L"UserDefinedName"), L"");
    const auto attachTime = ReadDriverValue(instanceKey, L"LastAttachTime");
    const auto detachTime = ReadDriverValue(instanceKey, L"LastDetachTime");

    mAttached = attached && attached->GetBool();
    mLastAttachTime = attachTime ? attachTime->GetInt64() : 0;
    mLastDetachTime = detachTime ? detachTime->GetInt64() : 0;
    if (name)
        mRecord.Update([&](DeviceIdentifier& record) { record.SetName(name->GetWideString()); });
}

bool LDeviceLocal::SortsBefore(const LDeviceLocal& other) const {
    const DeviceRecord::Version own = GetIdentifier();
    const DeviceRecord::Version theirs = other.GetIdentifier();
    const bool hasLocation = own->GetInstanceLocation() != 0;
    if (hasLocation != (theirs->GetInstanceLocation() != 0))
        return hasLocation;
    if (hasLocation)
        return *own < *theirs;
    if (mAttached != other.mAttached)
        return mAttached;
    return mAttached ? mLastAttachTime > other.mLastAttachTime
                     : mLastDetachTime > other.mLastDetachTime;
}
