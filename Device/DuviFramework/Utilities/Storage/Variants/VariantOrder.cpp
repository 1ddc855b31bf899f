/*
 * Gives RawVariants one equality and two orderings, which share the rules for two values of the
 * same non-string type. Each ordering passes itself into those rules as the element comparison, so
 * nested arrays are ranked the same way all the way down. Arrays are walked in their wire form,
 * element by element, and AreEqual finds the first pair that decides.
 */
#include "DuviFramework/Utilities/Storage/Variants/VariantOrder.h"

#include <algorithm>
#include <functional>
#include <tuple>

#include "DuviFramework/Utilities/Storage/Variants/VariantWire.h"

namespace Duvi::Detail {
namespace {

using Less = bool (*)(const RawVariant&, const RawVariant&);

// Both limits are powers of two, which a double holds exactly.
constexpr double kInt64Lowest = -0x1p63;
constexpr double kUInt64Ceiling = 0x1p64;

// The shorter first, then by the first byte that differs.
template <class Byte = u8>
bool AreBytesLess(ByteSpan a, ByteSpan b) {
    if (a.size() != b.size())
        return a.size() < b.size();
    // With i8 for Byte, bytes from 0x80 up count as negative and sort before ASCII.
    return std::ranges::lexicographical_compare(a, b, std::less<Byte>());
}

bool AreElementsLess(const RawVariant& a, const RawVariant& b, Less isLess) {
    ElementWalker walkerA(a.GetBytes());
    ElementWalker walkerB(b.GetBytes());
    for (;;) {
        const std::optional<RawVariant> elementA = walkerA.Next();
        const std::optional<RawVariant> elementB = walkerB.Next();
        // When one array is the front part of the other, the shorter comes first: {1, 2} is less
        // than {1, 2, 3}. If both end together, neither is less.
        if (!elementA || !elementB)
            return elementB.has_value();
        if (!AreEqual(*elementA, *elementB))
            return isLess(*elementA, *elementB);
    }
}

// What both orderings agree on: two values of one type that isn't the string.
bool IsLessWithinType(const RawVariant& a, const RawVariant& b, Less isElementLess) {
    if (a.type == kVariantArray)
        return AreElementsLess(a, b, isElementLess);
    if (a.type == kVariantBuffer)
        return AreBytesLess(a.GetBytes(), b.GetBytes());
    if (a.IsReference())
        return std::tie(a.size, a.bits) < std::tie(b.size, b.bits);
    if (a.IsReal())
        return ToDouble(a) < ToDouble(b);
    // Values from 2^63 up don't fit the i64 used below.
    if (a.type == kVariantUInt64)
        return a.bits < b.bits;
    return ToInteger<i64>(a) < ToInteger<i64>(b);
}

bool IsNumberLess(const RawVariant& a, const RawVariant& b) {
    const bool hasWideInteger = a.type >= kVariantInt64 || b.type >= kVariantInt64;
    if (!hasWideInteger || (!a.IsReal() && !b.IsReal()))
        return ToDouble(a) < ToDouble(b);
    // Past this line both have the same sign, so one integer type can hold both once the range
    // checks are done.
    if (IsNegative(a) != IsNegative(b))
        return IsNegative(a);

    // A double can't tell neighbouring 64-bit integers apart, so the float becomes the integer.
    const double real = ToDouble(a.IsReal() ? a : b);
    // The float lies below every 64-bit integer, so a is less exactly when a is the float.
    if (real < kInt64Lowest)
        return a.IsReal();
    if (real > kUInt64Ceiling)
        return b.IsReal();
    return real < 0 ? ToInteger<i64>(a) < ToInteger<i64>(b) : ToInteger<u64>(a) < ToInteger<u64>(b);
}

ByteSpan GetOrderingBytes(const RawVariant& value) {
    return value.IsScalar() ? BytesOf(value.bits) : value.GetBytes();
}

}  // namespace

bool AreEqual(const RawVariant& a, const RawVariant& b) {
    if (a.type != b.type)
        return false;
    // Compared as numbers, -0.0 equals 0.0 and a NaN doesn't equal even itself, which a comparison
    // of bits would get wrong.
    if (a.IsReal())
        return ToDouble(a) == ToDouble(b);
    if (!a.IsOwned())
        return a.bits == b.bits && a.size == b.size;
    const ByteSpan bytesA = a.GetBytes();
    const ByteSpan bytesB = b.GetBytes();
    return std::equal(bytesA.begin(), bytesA.end(), bytesB.begin(), bytesB.end());
}

bool IsLessAsBase(const RawVariant& a, const RawVariant& b) {
    if (a.type == b.type) {
        return a.type == kVariantString ? AreBytesLess<i8>(a.GetBytes(), b.GetBytes())
                                        : IsLessWithinType(a, b, IsLessAsBase);
    }
    // The empty value comes before every other type. The types differ here, so at most one side is
    // empty.
    if (a.type == kVariantEmpty || b.type == kVariantEmpty)
        return a.type == kVariantEmpty;
    if (a.IsScalar() && b.IsScalar())
        return IsNumberLess(a, b);
    return AreBytesLess(GetOrderingBytes(a), GetOrderingBytes(b));
}

bool IsLessAsEx(const RawVariant& a, const RawVariant& b) {
    if (a.type == b.type) {
        // Unlike in IsLessAsBase, length doesn't come first: "aa" is less than "b" here, but not
        // there.
        return a.type == kVariantString ? std::strcmp(a.GetText(), b.GetText()) < 0
                                        : IsLessWithinType(a, b, IsLessAsEx);
    }
    if (a.type == kVariantEmpty || b.type == kVariantEmpty)
        return a.type == kVariantEmpty;
    // Values of different types with the same double are both not less, though AreEqual tells them
    // apart.
    return ParseDouble(a) < ParseDouble(b);
}

}  // namespace Duvi::Detail
