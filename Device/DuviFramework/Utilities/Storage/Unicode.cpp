#include "DuviFramework/Utilities/Storage/Unicode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>

namespace Duvi {
namespace {

constexpr u32 kMaxCodePoint = 0x10FFFF;
constexpr u32 kReplacementCharacter = 0xFFFD;
constexpr u32 kFirstSupplementary = 0x10000;
constexpr u32 kFirstHighSurrogate = 0xD800;
constexpr u32 kFirstLowSurrogate = 0xDC00;
constexpr u32 kSurrogateBits = 10;
constexpr u32 kTrailBits = 6;
constexpr u8 kTrailMask = 0x3F;
constexpr u8 kFirstTrail = 0x80;
constexpr u8 kLastTrail = 0xBF;

// The well-formed sequences of RFC 3629. Bytes after the second are any trailing byte.
struct Utf8Form {
    u8 firstLead, lastLead, firstSecond, lastSecond;
};

constexpr std::array<Utf8Form, 8> kMultiByteForms{{
    {0xC2, 0xDF, 0x80, 0xBF},
    {0xE0, 0xE0, 0xA0, 0xBF},
    {0xE1, 0xEC, 0x80, 0xBF},
    {0xED, 0xED, 0x80, 0x9F},
    {0xEE, 0xEF, 0x80, 0xBF},
    {0xF0, 0xF0, 0x90, 0xBF},
    {0xF1, 0xF3, 0x80, 0xBF},
    {0xF4, 0xF4, 0x80, 0x8F},
}};

// The length that a lead byte announces, legal or not.
i32 GetAnnouncedLength(u8 lead) {
    constexpr int kLongestObsoleteForm = 6;
    return std::clamp(std::countl_one(lead), 1, kLongestObsoleteForm);
}

bool IsSurrogate(u32 value) {
    return IsHighSurrogate(value) || IsLowSurrogate(value);
}

// One character of a source, or why there is none. Lone surrogates are characters here.
struct Decoded {
    UtfConversionResult result;
    u32 value = 0;
    i32 length = 0;
};

Decoded DecodeOne(const u8* source, const u8* end) {
    const i32 length = GetAnnouncedLength(*source);
    if (length > end - source)
        return {UtfSourceExhausted};
    if (!IsWellFormedUtf8(source, length))
        return {UtfSourceIllegal};
    u32 value = length == 1 ? *source : *source & (0x7F >> length);
    for (i32 i = 1; i < length; ++i)
        value = value << kTrailBits | (source[i] & kTrailMask);
    return {UtfConversionOk, value, length};
}

Decoded DecodeOne(const u16* source, const u16* end) {
    if (IsHighSurrogate(source[0])) {
        if (end - source < 2)
            return {UtfSourceExhausted};
        if (IsLowSurrogate(source[1])) {
            const u32 high = source[0] - kFirstHighSurrogate;
            const u32 low = source[1] - kFirstLowSurrogate;
            return {UtfConversionOk, kFirstSupplementary + (high << kSurrogateBits | low), 2};
        }
    }
    return {UtfConversionOk, source[0], 1};
}

Decoded DecodeOne(const u32* source, const u32*) {
    return {UtfConversionOk, *source, 1};
}

// Each writes the whole character and advances `target`, or writes nothing and returns false.
bool EncodeOne(u32 value, u8*& target, u8* end) {
    constexpr std::array<u8, 4> kLeadMarks{0x00, 0xC0, 0xE0, 0xF0};
    const i32 trailing = (value >= 0x80) + (value >= 0x800) + (value >= kFirstSupplementary);
    if (trailing >= end - target)
        return false;
    *target++ = static_cast<u8>(kLeadMarks[trailing] | value >> (trailing * kTrailBits));
    for (i32 i = trailing - 1; i >= 0; --i)
        *target++ = static_cast<u8>(kFirstTrail | (value >> (i * kTrailBits) & kTrailMask));
    return true;
}

bool EncodeOne(u32 value, u16*& target, u16* end) {
    const bool isPair = value >= kFirstSupplementary;
    if (end - target < (isPair ? 2 : 1))
        return false;
    if (isPair) {
        const u32 bits = value - kFirstSupplementary;
        *target++ = static_cast<u16>(kFirstHighSurrogate + (bits >> kSurrogateBits));
        *target++ = static_cast<u16>(kFirstLowSurrogate + bits % (1 << kSurrogateBits));
    } else {
        *target++ = static_cast<u16>(IsSurrogate(value) ? kReplacementCharacter : value);
    }
    return true;
}

bool EncodeOne(u32 value, u32*& target, u32* end) {
    if (target >= end)
        return false;
    *target++ = value;
    return true;
}

template <class Source, class Target>
UtfConversionResult Convert(const Source*& source, const Source* sourceEnd, Target*& target,
                            Target* targetEnd, u32 flags) {
    constexpr bool kToUtf16 = std::is_same_v<Target, u16>;
    // This direction alone reports a full target before it looks at the character.
    constexpr bool kTestsRoomFirst = kToUtf16 && std::is_same_v<Source, u32>;
    const bool strict = flags == kUtfStrict;

    UtfConversionResult result = UtfConversionOk;
    while (source < sourceEnd) {
        if (kTestsRoomFirst && target >= targetEnd)
            return UtfTargetExhausted;
        const Decoded character = DecodeOne(source, sourceEnd);
        if (character.result != UtfConversionOk)
            return character.result;
        if (strict && IsSurrogate(character.value))
            return UtfSourceIllegal;

        const bool tooLarge = character.value > kMaxCodePoint;
        if (tooLarge && (strict || !kToUtf16))
            result = UtfSourceIllegal;
        const bool leftOut = tooLarge && strict && kToUtf16;
        const u32 value = tooLarge ? kReplacementCharacter : character.value;
        if (!leftOut && !EncodeOne(value, target, targetEnd))
            return UtfTargetExhausted;
        source += character.length;
    }
    return result;
}

}  // namespace

bool IsWellFormedUtf8(const u8* bytes, i32 length) {
    if (length < 1 || length != GetAnnouncedLength(bytes[0]))
        return false;
    if (length == 1)
        return bytes[0] < kFirstTrail;

    const auto beginsAs = [bytes](const Utf8Form& form) {
        return bytes[0] >= form.firstLead && bytes[0] <= form.lastLead &&
               bytes[1] >= form.firstSecond && bytes[1] <= form.lastSecond;
    };
    const auto isTrail = [](u8 byte) { return byte >= kFirstTrail && byte <= kLastTrail; };
    return std::ranges::any_of(kMultiByteForms, beginsAs) &&
           std::all_of(bytes + 2, bytes + length, isTrail);
}

bool IsWellFormedUtf8At(const u8* bytes, const u8* end) {
    return bytes < end && DecodeOne(bytes, end).result == UtfConversionOk;
}

UtfConversionResult Utf8ToUtf16(const u8** sourceStart, const u8* sourceEnd, u16** targetStart,
                                u16* targetEnd, u32 flags) {
    return Convert(*sourceStart, sourceEnd, *targetStart, targetEnd, flags);
}

UtfConversionResult Utf8ToUtf32(const u8** sourceStart, const u8* sourceEnd, u32** targetStart,
                                u32* targetEnd, u32 flags) {
    return Convert(*sourceStart, sourceEnd, *targetStart, targetEnd, flags);
}

UtfConversionResult Utf16ToUtf8(const u16** sourceStart, const u16* sourceEnd, u8** targetStart,
                                u8* targetEnd, u32 flags) {
    return Convert(*sourceStart, sourceEnd, *targetStart, targetEnd, flags);
}

UtfConversionResult Utf16ToUtf32(const u16** sourceStart, const u16* sourceEnd, u32** targetStart,
                                 u32* targetEnd, u32 flags) {
    return Convert(*sourceStart, sourceEnd, *targetStart, targetEnd, flags);
}

UtfConversionResult Utf32ToUtf8(const u32** sourceStart, const u32* sourceEnd, u8** targetStart,
                                u8* targetEnd, u32 flags) {
    return Convert(*sourceStart, sourceEnd, *targetStart, targetEnd, flags);
}

UtfConversionResult Utf32ToUtf16(const u32** sourceStart, const u32* sourceEnd, u16** targetStart,
                                 u16* targetEnd, u32 flags) {
    return Convert(*sourceStart, sourceEnd, *targetStart, targetEnd, flags);
}

}  // namespace Duvi
