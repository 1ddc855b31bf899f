#pragma once

#include <atomic>
#include <forward_list>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "DuviFramework/Utilities/Storage/DeviceIdentifier.h"

/// A device's identifier with its names, which any thread may read while another changes it.
///
/// A change publishes a new version and keeps the old ones, so a reference from Get never changes
/// and is valid as long as the record. Memory grows only with the number of distinct versions.
class DeviceRecord {
public:
    explicit DeviceRecord(const Duvi::DeviceIdentifier& identifier) { Publish(identifier); }

    const Duvi::DeviceIdentifier& Get() const { return *mCurrent; }

    /// Calls `change` with a copy of the current version, and publishes that copy.
    template <class Change>
    void Update(Change change) {
        const Duvi::Mutex::ScopedLock lock(&mLock);
        Duvi::DeviceIdentifier changed = Get();
        change(changed);
        Publish(changed);
    }

    /// Unlike the identifiers' own equality, this compares the names, address and port too.
    static bool AreIdentical(const Duvi::DeviceIdentifier& a, const Duvi::DeviceIdentifier& b);

private:
    void Publish(const Duvi::DeviceIdentifier& identifier);

    Duvi::Mutex mLock;
    std::forward_list<Duvi::DeviceIdentifier> mVersions;
    std::atomic<const Duvi::DeviceIdentifier*> mCurrent = nullptr;
};
