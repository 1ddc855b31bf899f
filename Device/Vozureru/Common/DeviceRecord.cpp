#include "Vozureru/Common/DeviceRecord.h"

#include <utility>

using Duvi::DeviceIdentifier;

const DeviceIdentifier& DeviceRecord::HandOut() {
    const Duvi::Mutex::ScopedLock lock(&mLock);
    mCurrentHandedOut = true;
    return *mCurrent;
}

void DeviceRecord::Replace(const DeviceIdentifier& identifier) {
    Version replacement = std::make_shared<const DeviceIdentifier>(identifier);
    if (mCurrentHandedOut)
        mKept.push_back(mCurrent);
    mCurrent = std::move(replacement);
    mCurrentHandedOut = false;
}

bool DeviceRecord::AreIdentical(const DeviceIdentifier& a, const DeviceIdentifier& b) {
    return a == b && a.GetName() == b.GetName() && a.GetVendorName() == b.GetVendorName() &&
           a.GetProductName() == b.GetProductName() && a.GetIPAddress() == b.GetIPAddress() &&
           a.GetPort() == b.GetPort();
}
