#include "Vozureru/Common/DeviceManager.h"

#include <algorithm>
#include <string_view>

#include "DuviFramework/Utilities/Storage/Array.h"
#include "Vozureru/Common/Network/NetworkSocket.h"

using Duvi::DeviceIdentifier;
using Duvi::IVariant;
using Duvi::LightMutex;
using Duvi::Mutex;
using Duvi::RCPtr;
using Duvi::VariantBase;

namespace {

// How old a link's last sign of life may be.
constexpr u32 kMaxAgeAtConnectMs = 150;
constexpr u32 kMaxAgeAtScanMs = 500;

template <std::size_t Size>
void CopyName(const Duvi::WideString& name, char (&field)[Size]) {
    const std::size_t length = Duvi::NarrowString(name).GetView().copy(field, Size - 1);
    field[length] = 0;
    field[Size - 1] = 0;
}

void FillDeviceInfo(const DeviceIdentifier& id, DeviceInfo& info) {
    id.GetProductGUID(info.productGuid);
    info.vendorId = id.GetVendorID();
    info.productId = id.GetProductID();
    id.GetInstanceGUID(info.instanceGuid);
    info.instanceLocation = id.GetInstanceLocation();
    info.instanceIndex = id.GetInstanceIndex();
    CopyName(id.GetName(), info.deviceName);
    CopyName(id.GetVendorName(), info.vendorName);
    CopyName(id.GetProductName(), info.productName);
    info.ipAddress = id.GetIPAddress();
    info.port = id.GetPort();
}

}  // namespace

// Keeps a device listed while it connects. Dropped meanwhile, it would be connected and out of
// reach.
class LDeviceManager::ConnectClaim {
public:
    explicit ConnectClaim(LDeviceManager& manager) : mManager(manager) {}

    ~ConnectClaim() {
        const LightMutex::ScopedLock lock(&mManager.mListLock);
        std::vector<const LDeviceBase*>& connecting = mManager.mConnecting;
        if (const auto entry = std::ranges::find(connecting, mDevice.Get());
            entry != connecting.end()) {
            connecting.erase(entry);
        }
    }

    ConnectClaim(const ConnectClaim&) = delete;
    ConnectClaim& operator=(const ConnectClaim&) = delete;

    /// Returns the listed device with this identifier, or null. Once it has one, it is done.
    LDeviceBase* Take(const VariantBase& id) {
        const LightMutex::ScopedLock lock(&mManager.mListLock);
        if (const RCPtr<LDeviceBase> device = mManager.FindDeviceUnlocked(id)) {
            mManager.mConnecting.push_back(device.Get());
            mDevice = device;
        }
        return mDevice.Get();
    }

private:
    LDeviceManager& mManager;
    RCPtr<LDeviceBase> mDevice;
};

LDeviceManager::~LDeviceManager() {
    // The last report of one device may scan for another, and connect it.
    for (ReleaseAll(); HasDevicesToWaitFor(); ReleaseAll())
        Sleep(1);
}

RCPtr<LDeviceBase> LDeviceManager::FindDevice(const VariantBase& id) {
    const LightMutex::ScopedLock lock(&mListLock);
    return FindDeviceUnlocked(id);
}

i32 LDeviceManager::FindDevices(IVariant& out) {
    {
        const Mutex::ScopedLock scanLock(&mScanLock);
        FindLocalDevices();
        const LightMutex::ScopedLock lock(&mListLock);
        GetDeviceIdentifiers(mDevices, out, false);
    }
    DropFinishedDevices(GetRemovedDevices());
    return 0;
}

i32 LDeviceManager::FindRemoteDevices(IVariant& /*out*/, u32, u32, u32, u32, u32, u32) {
    return ZEVE_NOT_SUPPORTED;
}

i32 LDeviceManager::GetLocalNetworkDevices(u32, u32, IVariant& out) {
    out.Clear();
    return 0;
}

i32 LDeviceManager::ConnectDevice(const VariantBase& id, DeviceNotificationCallback callback,
                                  void* context) {
    ConnectClaim claim(*this);
    LDeviceBase* device = claim.Take(id);
    if (!device && !id.IsEmpty() && DeviceIdentifier(id).GetInstanceLocation() == 0) {
        {
            const Mutex::ScopedLock scanLock(&mScanLock);
            FindLocalDevices();
            device = claim.Take(id);
        }
        DropFinishedDevices(GetRemovedDevices());
    }
    if (!device)
        return ZEVE_NO_DEVICE;
    if (device->IsConnected(true, kMaxAgeAtConnectMs))
        return ZEVE_ALREADY_CONNECTED;

    // E_FAIL is the device's word for another thread having connected it first.
    const i32 result = device->Connect(callback, context);
    return result == E_FAIL ? ZEVE_ALREADY_CONNECTED : result;
}

i32 LDeviceManager::DisconnectDevice(const VariantBase& id) {
    const RCPtr<LDeviceBase> listed = FindDevice(id);
    const i32 result = listed ? listed->Disconnect() : ZEVE_NO_DEVICE;

    // A release may have taken the device off the list in the middle of a report. The host will
    // free that report's context all the same.
    for (const RCPtr<LDeviceBase>& removed : GetRemovedDevices()) {
        if (*removed->GetIdentifier() == id)
            removed->Disconnect();
    }
    return result;
}

void LDeviceManager::ReleaseAll() {
    Devices devices;
    Devices removed;
    {
        const Mutex::ScopedLock scanLock(&mScanLock);
        const LightMutex::ScopedLock lock(&mListLock);
        devices = mRemoved;
        devices.insert(devices.end(), mDevices.begin(), mDevices.end());
        for (u32 i = mDevices.GetCount(); i-- > 0;) {
            if (!IsBeingConnected(*mDevices.At(i)))
                RemoveDevice(i);
        }
        removed = mRemoved;
    }

    // One device's report may be waiting for the pipes of another, so all close before any wait.
    for (const RCPtr<LDeviceBase>& device : devices)
        device->BeginDisconnect();
    for (const RCPtr<LDeviceBase>& device : devices)
        device->Disconnect();
    DropFinishedDevices(removed);
}

i32 LDeviceManager::GetDeviceInfo(const VariantBase& id, DeviceInfo* info, u32,
                                  u32 expectedAddress) {
    if (const RCPtr<LDeviceBase> device = FindDevice(id)) {
        FillDeviceInfo(*device->GetIdentifier(), *info);
        info->flag = 0;
        return 0;
    }

    FillDeviceInfo(DeviceIdentifier(id), *info);
    info->flag = info->instanceLocation != 0;
    return expectedAddress == 0 || expectedAddress == info->ipAddress ? i32{ZEVE_NOT_LISTED}
                                                                      : i32{E_FAIL};
}

i32 LDeviceManager::SetParamValues(const VariantBase& id, const ParamValues& values) {
    const RCPtr<LDeviceBase> device = FindDevice(id);
    if (!device)
        return ZEVE_NO_DEVICE;

    i32 result = 0;
    for (u32 i = 0; i < values.GetCount() && result >= 0; ++i) {
        // A malformed entry reads as id -1 with no value, and is sent so.
        ParamKey key;
        Duvi::VariantFast value;
        values.GetAt(i, value, key.id, key.qualifier);
        result = device->SetParamValue(key, value);
    }
    return result;
}

void LDeviceManager::GetDeviceIdentifiers(const DeviceList& devices, IVariant& out,
                                          bool onlyReady) {
    std::vector<DeviceRecord::Version> versions;
    std::vector<const VariantBase*> ids;
    for (const RCPtr<LDeviceBase>& device : devices) {
        if (!onlyReady || device->IsReady())
            ids.push_back(versions.emplace_back(device->GetIdentifier()).get());
    }
    VariantBase array;
    out.Assign(array.SetArray(ids.data(), static_cast<u32>(ids.size())));
}

u32 LDeviceManager::GetLocalIPAddresses(u32* addresses, u32 capacity, u32* copied, u32* total) {
    Duvi::Array<unsigned long> found;
    if (LNetworkSocket::GetLocalIPAddresses(found) != NETWORK_NO_ERROR)
        found.RemoveAll();

    *total = found.GetCount();
    *copied = std::min(capacity, found.GetCount());
    std::copy_n(found.GetData(), *copied, addresses);
    return *copied;
}

RCPtr<LDeviceBase> LDeviceManager::FindDeviceInUse(const VariantBase& id) {
    const LightMutex::ScopedLock lock(&mListLock);
    const RCPtr<LDeviceBase> device = FindDeviceUnlocked(id);
    return device && IsInUse(*device) ? device : nullptr;
}

void LDeviceManager::DropFinishedDevices(const Devices& devices) {
    for (const RCPtr<LDeviceBase>& device : devices) {
        // One that is still connected is about to be disconnected by the release that removed it.
        if (!device->IsConnected(false, 0) && device->TryFinishDisconnect()) {
            const LightMutex::ScopedLock lock(&mListLock);
            std::erase(mRemoved, device);
        }
    }
}

LDeviceManager::Devices LDeviceManager::GetRemovedDevices() {
    const LightMutex::ScopedLock lock(&mListLock);
    return mRemoved;
}

// A callback that ends the program may unload the library on its way, and can't wait for itself.
bool LDeviceManager::HasDevicesToWaitFor() {
    const LightMutex::ScopedLock lock(&mListLock);
    return mDevices.GetCount() != 0 ||
           !std::ranges::all_of(mRemoved, &LDeviceBase::IsReportingOnThisThread);
}

RCPtr<LDeviceBase> LDeviceManager::FindDeviceUnlocked(const VariantBase& id) {
    for (u32 i = mDevices.GetCount(); i-- > 0;) {
        if (*mDevices.At(i)->GetIdentifier() == id)
            return mDevices.At(i);
    }
    return nullptr;
}

bool LDeviceManager::IsBeingConnected(const LDeviceBase& device) const {
    return std::ranges::find(mConnecting, &device) != mConnecting.end();
}

// A device that was disconnected from a callback is in use until its report ends, so that a later
// disconnect can still find it and wait.
bool LDeviceManager::IsInUse(LDeviceBase& device) const {
    return IsBeingConnected(device) || device.IsConnected(true, kMaxAgeAtScanMs) ||
           device.IsReporting();
}

void LDeviceManager::RemoveUnusedDevices() {
    for (u32 i = mDevices.GetCount(); i-- > 0;) {
        if (!IsInUse(*mDevices.At(i)))
            RemoveDevice(i);
    }
}

void LDeviceManager::RemoveDevice(u32 index) {
    mRemoved.push_back(mDevices.At(index));
    mDevices.RemoveItems(index, 1);
}
