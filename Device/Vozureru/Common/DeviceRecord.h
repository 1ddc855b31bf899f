#pragma once

#include <memory>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "DuviFramework/Utilities/Storage/DeviceIdentifier.h"

/// A device's identifier with its names, which any thread may read while another changes it.
///
/// A change publishes a new version, and leaves the one before as it was. A version lives while it
/// is the current one or somebody holds it, so memory holds the current version and those in use:
/// a report to the host, above all, holds the version that it passes, until the callback returns.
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

    /// Calls `change` with a copy of the current version, and publishes that copy unless it is
    /// identical. Changes take turns.
    template <class Change>
    void Update(Change change) {
        const Duvi::Mutex::ScopedLock lock(&mLock);
        Duvi::DeviceIdentifier changed = *mCurrent;
        change(changed);
        if (!AreIdentical(*mCurrent, changed))
            mCurrent = std::make_shared<const Duvi::DeviceIdentifier>(changed);
    }

    /// Unlike the identifiers' own equality, this compares the names, address and port too.
    static bool AreIdentical(const Duvi::DeviceIdentifier& a, const Duvi::DeviceIdentifier& b);

private:
    mutable Duvi::Mutex mLock;
    Version mCurrent;
};
