#pragma once

#include "DuviFramework/ObjectBase/Types.h"

// Conversions between UTF-8, UTF-16 and UTF-32 over the caller's memory. They allocate nothing and
// keep no state. Each advances *sourceStart and *targetStart past the whole characters that it
// converted, whatever its result. Malformed UTF-8 stops a conversion in either mode.

namespace Duvi {

enum UtfConversionResult : u32 {
    UtfConversionOk = 0,
    UtfSourceExhausted = 1,  ///< The source ends inside a character.
    UtfTargetExhausted = 2,  ///< The next character doesn't fit.
    UtfSourceIllegal = 3,
};

/// For `flags`. Strict conversions stop at a lone surrogate. Any other value is lenient and passes
/// it on, except into UTF-16, where it becomes U+FFFD.
inline constexpr u32 kUtfStrict = 0;
inline constexpr u32 kUtfLenient = 1;

constexpr bool IsHighSurrogate(u32 unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool IsLowSurrogate(u32 unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

UtfConversionResult Utf8ToUtf16(const u8** sourceStart, const u8* sourceEnd, u16** targetStart,
                                u16* targetEnd, u32 flags);
UtfConversionResult Utf8ToUtf32(const u8** sourceStart, const u8* sourceEnd, u32** targetStart,
                                u32* targetEnd, u32 flags);
UtfConversionResult Utf16ToUtf8(const u16** sourceStart, const u16* sourceEnd, u8** targetStart,
                                u8* targetEnd, u32 flags);
UtfConversionResult Utf16ToUtf32(const u16** sourceStart, const u16* sourceEnd, u32** targetStart,
                                 u32* targetEnd, u32 flags);

/// A value above U+10FFFF becomes U+FFFD and makes the result illegal, but doesn't stop it.
UtfConversionResult Utf32ToUtf8(const u32** sourceStart, const u32* sourceEnd, u8** targetStart,
                                u8* targetEnd, u32 flags);

/// A value above U+10FFFF becomes U+FFFD when lenient. When strict it is left out and makes the
/// result illegal, but doesn't stop it.
UtfConversionResult Utf32ToUtf16(const u32** sourceStart, const u32* sourceEnd, u16** targetStart,
                                 u16* targetEnd, u32 flags);

/// Whether the `length` bytes are exactly one well-formed character.
bool IsWellFormedUtf8(const u8* bytes, i32 length);

/// Whether a well-formed character starts at `bytes` and ends by `end`.
bool IsWellFormedUtf8At(const u8* bytes, const u8* end);

}  // namespace Duvi
