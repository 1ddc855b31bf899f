#include "Vozureru/Common/DeviceRecord.h"

using Duvi::DeviceIdentifier;

bool DeviceRecord::AreIdentical(const DeviceIdentifier& a, const DeviceIdentifier& b) {
    return a == b && a.GetName() == b.GetName() && a.GetVendorName() == b.GetVendorName() &&
           a.GetProductName() == b.GetProductName() && a.GetIPAddress() == b.GetIPAddress() &&
           a.GetPort() == b.GetPort();
}
