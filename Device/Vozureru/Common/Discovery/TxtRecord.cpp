#include "Vozureru/Common/Discovery/TxtRecord.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "DuviFramework/Utilities/Storage/ByteText.h"
#include "Vozureru/Common/Integers.h"

namespace {

/// The value of the digit `distance` characters before the text's last. Anything but a hexadecimal
/// digit counts as 0, and so does a place before the text's start.
u32 GetDigitFromEnd(std::string_view text, std::size_t distance) {
    if (distance >= text.size())
        return 0;
    return std::max(Duvi::GetHexDigitValue(text[text.size() - 1 - distance]), 0);
}

u32 GetByteFromEnd(std::string_view text, std::size_t distance) {
    return GetDigitFromEnd(text, distance + 1) << 4 | GetDigitFromEnd(text, distance);
}

/// Six bytes, least significant first, with any one character between them: "01:02:03:04:05:06".
u64 ParseLocation(std::string_view text) {
    constexpr std::size_t kBytes = 6;
    constexpr std::size_t kCharactersPerByte = 3;
    u64 location = 0;
    for (std::size_t i = 0; i < kBytes; ++i)
        location = location << 8 | GetByteFromEnd(text, i * kCharactersPerByte);
    return location;
}

/// The last two pairs of digits, most significant first. A digit without its partner isn't read.
u16 ParseIndex(std::string_view text) {
    text.remove_prefix(text.size() % 2);
    return static_cast<u16>(GetByteFromEnd(text, 2) << 8 | GetByteFromEnd(text, 0));
}

Duvi::WideString Widen(std::string_view utf8) {
    return Duvi::WideString(std::string(utf8).c_str());
}

}  // namespace

void ReadTxtRecord(Duvi::ByteSpan record, Duvi::DeviceIdentifier& identifier) {
    std::string_view vendor;
    std::string_view product;
    Duvi::ByteReader reader(record);
    while (const u8 size = reader.Read<u8>().value_or(0)) {
        const std::optional<Duvi::ByteSpan> bytes = reader.ReadBytes(size);
        if (!bytes)
            break;
        const std::string_view entry(reinterpret_cast<const char*>(bytes->data()), size);
        const std::size_t equalsSign = entry.find('=');
        if (equalsSign == entry.npos)
            continue;
        const std::string_view key = entry.substr(0, equalsSign);
        std::string_view value = entry.substr(equalsSign + 1);
        value = value.substr(0, value.find('\0'));

        if (key == "device-name") {
            identifier.SetName(Widen(value));
        } else if (key == "device-product-guid") {
            identifier.SetProductGUID(Widen(value));
        } else if (key == "device-vendor-id") {
            vendor = value;
        } else if (key == "device-product-id") {
            product = value;
        } else if (key == "device-instance-guid") {
            identifier.SetInstanceGUID(Widen(value));
        } else if (key == "device-instance-location") {
            const u64 location = ParseLocation(value);
            identifier.SetInstanceLocation(static_cast<u32>(location),
                                           static_cast<u32>(location >> 32));
        } else if (key == "device-instance-index") {
            identifier.SetInstanceIndex(ParseIndex(value));
        }
    }
    if (!vendor.empty())
        identifier.SetVendorName(Widen(vendor));
    if (!product.empty())
        identifier.SetProductName(Widen(product));
}
