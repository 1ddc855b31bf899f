#pragma once

#include <vector>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "DuviFramework/Utilities/Storage/RCPtrArray.h"
#include "DuviFramework/Utilities/System/LightMutex.h"
#include "DuviFramework/Utilities/System/RegistryKey.h"
#include "Vozureru/Common/DeviceBase.h"

/// Lists the devices, and hands them to the exported functions by identifier. Safe to use from any
/// thread, a callback included. Results are those that Vozureru.h describes.
///
/// Locks: mScanLock, then mListLock. Neither is held while waiting for a device or its callback.
class LDeviceManager final : public virtual Duvi::LRefCountedObject {
public:
    using DeviceList = Duvi::RCPtrArray<LDeviceBase, 1, 0>;

    /// Disconnects every device, and returns when none of their threads is left but the calling
    /// one. Callbacks may still be calling the manager meanwhile.
    ~LDeviceManager() override;

    /// Null unless a listed device has this identifier.
    [[nodiscard]] Duvi::RCPtr<LDeviceBase> FindDevice(const Duvi::VariantBase& id);

    /// Scans, and makes `out` the array of all identifiers.
    i32 FindDevices(Duvi::IVariant& out);

    /// This version lists no network devices.
    i32 FindRemoteDevices(Duvi::IVariant& out, u32, u32, u32, u32, u32, u32);
    i32 GetLocalNetworkDevices(u32, u32, Duvi::IVariant& out);

    i32 ConnectDevice(const Duvi::VariantBase& id, DeviceNotificationCallback callback,
                      void* context);
    i32 DisconnectDevice(const Duvi::VariantBase& id);
    void ReleaseAll();

    i32 GetDeviceInfo(const Duvi::VariantBase& id, DeviceInfo* info, u32, u32 expectedAddress);
    i32 SetParamValues(const Duvi::VariantBase& id, const ParamValues& values);

    static void GetDeviceIdentifiers(const DeviceList& devices, Duvi::IVariant& out,
                                     bool onlyReady);
    static u32 GetLocalIPAddresses(u32* addresses, u32 capacity, u32* copied, u32* total);

private:
    class ConnectClaim;
    using Devices = std::vector<Duvi::RCPtr<LDeviceBase>>;

    /// Replaces the devices that aren't in use by new ones, for the instances that the driver has.
    void FindLocalDevices();
    Duvi::RCPtr<LDeviceBase> FindDeviceInUse(const Duvi::VariantBase& id);

    /// Lets go of those of `devices` that have no thread left. No lock may be held.
    void DropFinishedDevices(const Devices& devices);
    Devices GetRemovedDevices();
    bool HasDevicesToWaitFor();

    // These need mListLock.
    Duvi::RCPtr<LDeviceBase> FindDeviceUnlocked(const Duvi::VariantBase& id);
    bool IsBeingConnected(const LDeviceBase& device) const;
    bool IsInUse(LDeviceBase& device) const;
    void RemoveUnusedDevices();
    void RemoveDevice(u32 index);

    /// Makes a scan and the use of its outcome one step. Guards mDriversKey.
    Duvi::Mutex mScanLock;
    Duvi::RCPtr<Duvi::LRegistryKey> mDriversKey;

    /// Guards all that follows.
    Duvi::LightMutex mListLock;
    DeviceList mDevices;
    /// One entry for each connect in progress. These devices stay listed.
    std::vector<const LDeviceBase*> mConnecting;
    /// No longer listed, but kept until their threads have ended, which the unload must see to.
    Devices mRemoved;
};
