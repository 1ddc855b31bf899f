#include "DuviFramework/Utilities/Storage/Variants/RawVariant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace Duvi::Detail {
namespace {

// strtod's time grows with the square of the digits, so a peer's string could stall the caller for
// minutes. Any double can be spelt exactly in far fewer characters than this.
constexpr u32 kLongestRealText = 4096;

template <std::integral T, std::floating_point Real>
T RoundAndClamp(Real value) {
    using Limits = std::numeric_limits<T>;
    if (std::isnan(value))
        return 0;
    const Real rounded = value < 0 ? value - Real{0.5} : value + Real{0.5};
    if (rounded <= static_cast<Real>(Limits::min()))
        return Limits::min();
    if (rounded >= static_cast<Real>(Limits::max()))
        return Limits::max();
    return static_cast<T>(rounded);
}

template <std::integral T, std::floating_point Real>
T RealToInteger(Real value) {
    if constexpr (sizeof(T) == sizeof(u64))
        return RoundAndClamp<T>(value);
    else if constexpr (std::same_as<T, u32>)
        return RoundAndClamp<u32, double>(value);
    else
        return static_cast<T>(RoundAndClamp<i32, double>(value));
}

template <std::integral T>
T ReadFirstBytes(ByteSpan bytes) {
    T value = 0;
    if (!bytes.empty())
        std::memcpy(&value, bytes.data(), std::min(sizeof(T), bytes.size()));
    return value;
}

// Bytes and text are read as the integer of the result's width.
template <std::floating_point Real, std::integral SameWidth>
Real ToReal(const RawVariant& value) {
    switch (value.type) {
        case kVariantFloat:
            return value.As<float>();
        case kVariantDouble:
            return static_cast<Real>(value.As<double>());
        case kVariantUInt64:
            return static_cast<Real>(value.bits);
        default:
            return value.IsScalar() ? static_cast<Real>(ToInteger<i64>(value))
                                    : static_cast<Real>(ToInteger<SameWidth>(value));
    }
}

}  // namespace

bool ToBool(const RawVariant& value) {
    if (value.IsReal())
        return ToDouble(value) != 0;
    if (value.type == kVariantString)
        return value.size > 1;
    return value.IsOwned() ? value.size != 0 : value.bits != 0;
}

template <std::integral T>
T ToInteger(const RawVariant& value) {
    switch (value.type) {
        case kVariantBool:
            return static_cast<T>(sizeof(T) == 1 ? value.bits != 0 : value.bits);
        case kVariantInt8:
            // Callers rely on GetUInt16 alone not extending the sign.
            return std::same_as<T, u16> ? value.As<u8>() : static_cast<T>(value.As<i8>());
        case kVariantInt16:
            return static_cast<T>(value.As<i16>());
        case kVariantInt32:
            return static_cast<T>(value.As<i32>());
        case kVariantFloat:
            return RealToInteger<T>(value.As<float>());
        case kVariantDouble:
            return RealToInteger<T>(value.As<double>());
        case kVariantReference:
        case kVariantOpaqueReference:
        case kVariantBuffer:
            return ReadFirstBytes<T>(value.GetBytes());
        case kVariantString:
            return static_cast<T>(value.size - 1);
        case kVariantArray:
            return 0;
        default:
            return static_cast<T>(value.bits);
    }
}

template i8 ToInteger(const RawVariant&);
template i16 ToInteger(const RawVariant&);
template i32 ToInteger(const RawVariant&);
template i64 ToInteger(const RawVariant&);
template u16 ToInteger(const RawVariant&);
template u32 ToInteger(const RawVariant&);
template u64 ToInteger(const RawVariant&);

float ToFloat(const RawVariant& value) {
    return ToReal<float, i32>(value);
}

double ToDouble(const RawVariant& value) {
    return ToReal<double, i64>(value);
}

bool IsNegative(const RawVariant& value) {
    return value.IsScalar() && ToDouble(value) < 0;
}

i32 ParseInt32(const RawVariant& value) {
    using Limits = std::numeric_limits<i32>;
    if (value.type != kVariantString)
        return ToInteger<i32>(value);
    return static_cast<i32>(std::clamp<i64>(ParseInt64(value), Limits::min(), Limits::max()));
}

i64 ParseInt64(const RawVariant& value) {
    return value.type == kVariantString ? std::strtoll(value.GetText(), nullptr, 10)
                                        : ToInteger<i64>(value);
}

double ParseDouble(const RawVariant& value) {
    if (value.type != kVariantString)
        return ToDouble(value);
    if (value.size <= kLongestRealText)
        return std::strtod(value.GetText(), nullptr);
    return std::strtod(std::string(value.GetText(), kLongestRealText).c_str(), nullptr);
}

}  // namespace Duvi::Detail
