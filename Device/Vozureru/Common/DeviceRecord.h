#pragma once

#include <memory>
#include <vector>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "DuviFramework/Utilities/Storage/DeviceIdentifier.h"

/// A device's identifier with its names, which any thread may read while another changes it.
///
/// A change that alters a field publishes a new version, and leaves the one before as it was. A
/// version lives while it is the current one or somebody holds it, and one that has been handed out
/// lives as long as the record. So besides the versions in use, memory holds the current one and
/// those that were handed out before they were replaced: at most one for each report.
///
/// The lock is held only to read, replace or hand out a version, and comes after every other lock.
class DeviceRecord {
public:
    /// Never changes. Valid for as long as it is held, whatever the record does meanwhile.
    using Version = std::shared_ptr<const Duvi::DeviceIdentifier>;

    explicit DeviceRecord(const Duvi::DeviceIdentifier& identifier)
        : mCurrent(std::make_shared<const Duvi::DeviceIdentifier>(identifier)) {}

    Version Get() const {
        const Duvi::Mutex::ScopedLock lock(&mLock);
        return mCurrent;
    }

    /// The current version, which from now on lives as long as the record, for the host to keep.
    const Duvi::DeviceIdentifier& HandOut();

    /// Calls `change` with a copy of the current version, and publishes that copy unless it is
    /// identical. Changes take turns.
    template <class Change>
    void Update(Change change) {
        const Duvi::Mutex::ScopedLock lock(&mLock);
        Duvi::DeviceIdentifier changed = *mCurrent;
        change(changed);
        if (!AreIdentical(*mCurrent, changed))
            Replace(changed);
    }

    /// Unlike the identifiers' own equality, this compares the names, address and port too.
    static bool AreIdentical(const Duvi::DeviceIdentifier& a, const Duvi::DeviceIdentifier& b);

private:
    /// Needs mLock.
    void Replace(const Duvi::DeviceIdentifier& identifier);

    mutable Duvi::Mutex mLock;
    Version mCurrent;
    bool mCurrentHandedOut = false;
    /// The versions that had been handed out when they were replaced.
    std::vector<Version> mKept;
};
