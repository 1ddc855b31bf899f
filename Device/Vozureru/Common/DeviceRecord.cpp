#include "Vozureru/Common/DeviceRecord.h"

#include <algorithm>

using Duvi::DeviceIdentifier;

bool DeviceRecord::AreIdentical(const DeviceIdentifier& a, const DeviceIdentifier& b) {
    return a == b && a.GetName() == b.GetName() && a.GetVendorName() == b.GetVendorName() &&
           a.GetProductName() == b.GetProductName() && a.GetIPAddress() == b.GetIPAddress() &&
           a.GetPort() == b.GetPort();
}

void DeviceRecord::Publish(const DeviceIdentifier& identifier) {
    const auto known = std::ranges::find_if(mVersions, [&](const DeviceIdentifier& version) {
        return AreIdentical(version, identifier);
    });
    mCurrent = known != mVersions.end() ? &*known : &mVersions.emplace_front(identifier);
}
