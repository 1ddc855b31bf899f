#include "DuviFramework/Utilities/Storage/DeviceIdentifier.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <string>

#include "DuviFramework/Utilities/Storage/Variants/VariantWire.h"

namespace Duvi {
namespace {

constexpr u32 kElementCount = 12;
constexpr u32 kLocationBytes = 6;
constexpr u32 kIndexBits = 16;

using Words = std::array<i32, kElementCount>;

// The shape of a product GUID that carries the USB ids.
struct PackedProduct {
    static constexpr u32 kHead = 0x04030201;
    static constexpr u32 kTail = 0xADFBCADE;

    bool IsPacked() const { return head == kHead && tail == kTail; }

    u32 head;
    u32 vendorID;
    u32 productID;
    u32 tail;
};

// A packed instance GUID is eight zeros, then the location and the index as one big-endian number.
std::optional<u64> UnpackPlace(const GUID& instance) {
    ByteReader reader(BytesOf(instance));
    return reader.Read<u64>() == 0u ? reader.ReadBigEndian<u64>() : std::nullopt;
}

GUID PackPlace(u64 place) {
    GUID instance = {};
    std::ranges::reverse_copy(BytesOf(place), instance.Data4);
    return instance;
}

u8 ReadHexPair(std::wstring_view text, std::size_t position) {
    const auto digit = [text](std::size_t i) {
        return i < text.size() ? std::max(GetHexDigitValue(text[i]), 0) : 0;
    };
    return static_cast<u8>(digit(position) << 4 | digit(position + 1));
}

GUID ToGUID(const WideString& text) {
    GUID guid;
    HexStringToGUID(text, guid);
    return guid;
}

}  // namespace

// The twelve elements, in order.
struct DeviceIdentifier::Fields {
    u64 GetLocation() const { return u64{locationHigh} << 32 | locationLow; }

    // The location above the index.
    u64 GetPlace() const { return GetLocation() << kIndexBits | index; }

    void SetPlace(u64 place) {
        index = static_cast<u16>(place);
        locationLow = static_cast<u32>(place >> kIndexBits);
        locationHigh = static_cast<u16>(place >> (kIndexBits + 32));
    }

    GUID product;
    u32 vendorID;
    u32 productID;
    GUID instance;
    u32 locationLow;
    u16 index;
    u16 locationHigh;
};

DeviceIdentifier::DeviceIdentifier(const VariantBase& value) : VariantBase(value) {
    if (!IsValid())
        Reset();
}

void DeviceIdentifier::Reset() {
    SetFields({});
}

bool DeviceIdentifier::IsValid() const {
    u32 count = 0;
    Detail::ElementWalker walker(mRaw.GetElementBytes());
    while (const std::optional<Detail::RawVariant> element = walker.Next()) {
        if (element->type != kVariantInt32)
            return false;
        ++count;
    }
    return count == kElementCount;
}

void DeviceIdentifier::GetProductGUID(GUID& out) const {
    out = GetFields().product;
}

WideString DeviceIdentifier::GetProductGUIDString() const {
    return WideString(GUIDToHexString(GetFields().product));
}

void DeviceIdentifier::SetProductGUID(const GUID& guid) {
    Fields fields = GetFields();
    fields.product = guid;
    fields.vendorID = 0;
    fields.productID = 0;
    SetFields(fields);
}

void DeviceIdentifier::SetProductGUID(const WideString& text) {
    SetProductGUID(ToGUID(text));
}

GUID DeviceIdentifier::PackProductGUID(u32 vendorID, u32 productID) {
    return std::bit_cast<GUID>(
        PackedProduct{PackedProduct::kHead, vendorID, productID, PackedProduct::kTail});
}

u32 DeviceIdentifier::GetVendorID() const {
    const Fields fields = GetFields();
    const auto product = std::bit_cast<PackedProduct>(fields.product);
    return product.IsPacked() ? product.vendorID : fields.vendorID;
}

u32 DeviceIdentifier::GetProductID() const {
    const Fields fields = GetFields();
    const auto product = std::bit_cast<PackedProduct>(fields.product);
    return product.IsPacked() ? product.productID : fields.productID;
}

void DeviceIdentifier::GetInstanceGUID(GUID& out) const {
    out = GetFields().instance;
}

WideString DeviceIdentifier::GetInstanceGUIDString() const {
    return WideString(GUIDToHexString(GetFields().instance));
}

void DeviceIdentifier::SetInstanceGUID(const GUID& guid) {
    Fields fields = GetFields();
    fields.instance = guid;
    if (fields.GetPlace() == 0)
        fields.SetPlace(UnpackPlace(guid).value_or(0));
    SetFields(fields);
}

void DeviceIdentifier::SetInstanceGUID(const WideString& text) {
    SetInstanceGUID(ToGUID(text));
}

u64 DeviceIdentifier::GetInstanceLocation() const {
    return GetFields().GetLocation();
}

WideString DeviceIdentifier::GetInstanceLocationString() const {
    return FormatHex(GetInstanceLocation(), kLocationBytes, true);
}

void DeviceIdentifier::SetInstanceLocation(u32 low, u32 high) {
    SetPlace(u64{high} << 32 | low, GetInstanceIndex());
}

u16 DeviceIdentifier::GetInstanceIndex() const {
    return GetFields().index;
}

WideString DeviceIdentifier::GetInstanceIndexString() const {
    return FormatHex(GetInstanceIndex(), sizeof(u16), false);
}

void DeviceIdentifier::SetInstanceIndex(u16 index) {
    SetPlace(GetInstanceLocation(), index);
}

WideString DeviceIdentifier::FormatHex(u64 value, u32 byteCount, bool separator) {
    const ByteSpan bytes = BytesOf(value).first(std::min<std::size_t>(byteCount, sizeof(value)));
    std::string text;
    for (const u8& byte : bytes) {
        const std::string pair = EncodeBytes(kEncodingHex, BytesOf(byte));
        if (separator)
            text += text.empty() ? pair : ':' + pair;
        else
            text.insert(0, pair);
    }
    return WideString(text.c_str());
}

u64 DeviceIdentifier::ParseHex(const WideString& text, bool separator) {
    const i32 step = separator ? 3 : 2;
    i64 position = i64{text.GetLength()} - 2;
    u64 value = 0;
    for (u32 byte = 0; byte < sizeof(value) && position >= 0; ++byte, position -= step)
        value |= u64{ReadHexPair(text.GetView(), static_cast<std::size_t>(position))} << 8 * byte;
    return value;
}

DeviceIdentifier::Fields DeviceIdentifier::GetFields() const {
    static_assert(sizeof(Fields) == sizeof(Words));
    Words words;
    Detail::ElementWalker walker(mRaw.GetElementBytes());
    for (i32& word : words)
        word = Detail::ParseInt32(walker.Next().value_or(Detail::RawVariant()));
    return std::bit_cast<Fields>(words);
}

void DeviceIdentifier::SetFields(const Fields& fields) {
    std::array<u8, (sizeof(Detail::FormHead) + sizeof(i32)) * kElementCount> block;
    Detail::FormWriter writer(block);
    for (const i32 word : std::bit_cast<Words>(fields))
        writer.Write(Detail::RawVariant::FromScalar(kVariantInt32, word));
    Store(Detail::RawVariant::FromBlock(kVariantArray, block));
}

void DeviceIdentifier::SetPlace(u64 location, u16 index) {
    const u64 place = location << kIndexBits | index;
    Fields fields = GetFields();
    if (UnpackPlace(fields.instance) == fields.GetPlace())
        fields.instance = PackPlace(place);
    fields.SetPlace(place);
    SetFields(fields);
}

}  // namespace Duvi

Duvi::NarrowString GUIDToHexString(const GUID& guid) {
    return Duvi::NarrowString(Duvi::EncodeBytes(Duvi::kEncodingHex, Duvi::BytesOf(guid)));
}

void HexStringToGUID(const Duvi::WideString& text, GUID& guid) {
    std::array<Duvi::u8, sizeof(GUID)> bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = Duvi::ReadHexPair(text.GetView(), 2 * i);
    guid = std::bit_cast<GUID>(bytes);
}
