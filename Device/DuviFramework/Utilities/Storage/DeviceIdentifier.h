#pragma once

#include <windows.h>

#include "DuviFramework/Utilities/Storage/StringT.h"
#include "DuviFramework/Utilities/Storage/VariantBase.h"

/// The GUID's bytes in memory order, as 32 upper-case digits.
Duvi::NarrowString GUIDToHexString(const GUID& guid);

/// The reverse. A character that is missing or isn't a hexadecimal digit counts as 0.
void HexStringToGUID(const Duvi::WideString& text, GUID& guid);

namespace Duvi {

/// Tells a device from all others. The fields below lie in the variant's twelve integers, and only
/// those are compared and serialised: the names, the address and the port merely describe it.
///
/// Reading a field allocates nothing, and a missing element reads as 0. Writing one leaves a valid
/// value, whatever was there.
class DeviceIdentifier : public VariantBase {
public:
    /// All fields 0.
    DeviceIdentifier() { Reset(); }

    /// A value that isn't valid gives all fields 0.
    explicit DeviceIdentifier(const VariantBase& value);

    /// Sets all fields to 0, and keeps the descriptions.
    void Reset();

    /// Whether the value is exactly twelve signed 32-bit integers.
    bool IsValid() const;

    void GetProductGUID(GUID& out) const;
    WideString GetProductGUIDString() const;

    /// These also clear the vendor and product ids that are stored beside the GUID.
    void SetProductGUID(const GUID& guid);
    void SetProductGUID(const WideString& text);

    /// The USB ids. They come out of the product GUID where that has the form that packs them.
    u32 GetVendorID() const;
    u32 GetProductID() const;

    /// The product GUID of that form.
    static GUID PackProductGUID(u32 vendorID, u32 productID);

    void GetInstanceGUID(GUID& out) const;
    WideString GetInstanceGUIDString() const;

    /// A GUID that starts with eight zeros packs a location and an index. An identifier that has
    /// neither takes them from it, and it follows their changes for as long as it agrees with them.
    void SetInstanceGUID(const GUID& guid);
    void SetInstanceGUID(const WideString& text);

    /// 48 bits, or 0 for none. The text has the lowest byte first: "FF:EE:DD:CC:BB:AA".
    u64 GetInstanceLocation() const;
    WideString GetInstanceLocationString() const;
    void SetInstanceLocation(u32 low, u32 high);

    u16 GetInstanceIndex() const;
    WideString GetInstanceIndexString() const;
    void SetInstanceIndex(u16 index);

    WideString GetName() const { return mName; }
    void SetName(const WideString& name) { mName = name; }

    /// IPv4, in host byte order. Like the port, 0 for none.
    u32 GetIPAddress() const { return mIPAddress; }
    void SetIPAddress(u32 address) { mIPAddress = address; }

    u32 GetPort() const { return mPort; }
    void SetPort(u32 port) { mPort = port; }

    WideString GetVendorName() const { return mVendorName; }
    void SetVendorName(const WideString& name) { mVendorName = name; }

    WideString GetProductName() const { return mProductName; }
    const WideString& SetProductName(const WideString& name) { return mProductName = name; }

    /// Up to eight low bytes as pairs of digits: the highest first, or with `separator` the lowest
    /// first and colons between them.
    static WideString FormatHex(u64 value, u32 byteCount, bool separator);

    /// The last pair is the lowest byte in both modes, so with `separator` this reverses the bytes
    /// that FormatHex was given.
    static u64 ParseHex(const WideString& text, bool separator);

private:
    struct Fields;

    Fields GetFields() const;
    void SetFields(const Fields& fields);
    void SetPlace(u64 location, u16 index);

    WideString mName;
    u32 mIPAddress = 0;
    u32 mPort = 0;
    WideString mVendorName;
    WideString mProductName;
};

}  // namespace Duvi
