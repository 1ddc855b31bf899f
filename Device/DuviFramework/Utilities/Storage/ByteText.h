#pragma once

#include <string>
#include <string_view>

#include "DuviFramework/Utilities/Storage/CountedBuffer.h"

// Bytes as text and back: the work behind StringT's Encode and Decode.

namespace Duvi {

/// Two upper-case digits for each byte.
inline constexpr u32 kEncodingHex = 0;
/// RFC 4648, padded and without line breaks.
inline constexpr u32 kEncodingBase64 = 1;

/// The value of a hexadecimal digit of either case, or -1.
constexpr i32 GetHexDigitValue(u32 character) {
    if (character >= '0' && character <= '9')
        return static_cast<i32>(character - '0');
    if (character >= 'A' && character <= 'F')
        return static_cast<i32>(character - 'A' + 10);
    if (character >= 'a' && character <= 'f')
        return static_cast<i32>(character - 'a' + 10);
    return -1;
}

/// Empty for an unknown encoding.
std::string EncodeBytes(u32 encoding, ByteSpan bytes);

/// See StringT::Decode. `text` must not lie in `out`.
i32 DecodeBytes(u32 encoding, std::string_view text, ConstRCPtr<LIBuffer>& out, u32 offset);

}  // namespace Duvi
