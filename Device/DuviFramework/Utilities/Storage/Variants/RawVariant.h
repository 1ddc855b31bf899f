#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>

#include "DuviFramework/Utilities/Storage/ByteReader.h"
#include "DuviFramework/Utilities/Storage/IVariant.h"

namespace Duvi::Detail {

/// The width in bytes of each scalar type.
inline constexpr std::array<u8, kVariantReference> kScalarWidths = {0, 1, 1, 1, 2, 2,
                                                                    4, 4, 4, 8, 8, 8};

/// A value that owns nothing. Conversion, ordering and text are written once, over this, so they
/// serve a VariantBase and an element that still lies in its array's bytes alike.
struct RawVariant {
    template <class T>
    static RawVariant FromScalar(u32 type, T value) {
        RawVariant raw{0, 0, type};
        std::memcpy(&raw.bits, &value, sizeof(T));
        return raw;
    }

    static RawVariant FromBlock(u32 type, ByteSpan block) {
        return {reinterpret_cast<std::uintptr_t>(block.data()), static_cast<u32>(block.size()),
                type};
    }

    bool IsScalar() const { return type < kVariantReference; }
    bool IsReference() const {
        return type == kVariantReference || type == kVariantOpaqueReference;
    }
    bool IsReal() const { return type == kVariantFloat || type == kVariantDouble; }

    /// Whether a variant that holds this owns the bytes.
    bool IsOwned() const { return type >= kVariantBuffer; }

    template <class T>
    T As() const {
        T value;
        std::memcpy(&value, &bits, sizeof(T));
        return value;
    }

    const char* GetText() const { return As<const char*>(); }

    /// A scalar's bytes lie in this very object.
    ByteSpan GetBytes() const {
        if (IsScalar())
            return AsBytes(type == kVariantEmpty ? nullptr : &bits, kScalarWidths[type]);
        return AsBytes(As<const void*>(), bits == 0 ? 0 : size);
    }

    /// An array's elements in wire form. Any other value has none.
    ByteSpan GetElementBytes() const { return type == kVariantArray ? GetBytes() : ByteSpan(); }

    /// A scalar in its low bytes with zeros above, or else the address of `size` bytes.
    u64 bits = 0;
    u32 size = 0;
    u32 type = kVariantEmpty;
};

// The conversions of VariantBase's getters.
bool ToBool(const RawVariant& value);
template <std::integral T>
T ToInteger(const RawVariant& value);
float ToFloat(const RawVariant& value);
double ToDouble(const RawVariant& value);
bool IsNegative(const RawVariant& value);

// The same, except that a string is read as a decimal number.
i32 ParseInt32(const RawVariant& value);
i64 ParseInt64(const RawVariant& value);
double ParseDouble(const RawVariant& value);

}  // namespace Duvi::Detail
