#include "DuviFramework/Utilities/Storage/ByteText.h"

namespace Duvi {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Pad = '=';
constexpr u32 kBase64Bits = 6;
constexpr u32 kBase64GroupLength = 4;
constexpr u32 kBase64GroupBytes = 3;

std::string EncodeHex(ByteSpan bytes) {
    std::string text;
    for (const u8 byte : bytes) {
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0xF];
    }
    return text;
}

std::string EncodeBase64(ByteSpan bytes) {
    std::string text;
    u32 bits = 0;
    u32 bitCount = 0;
    for (const u8 byte : bytes) {
        bits = bits << 8 | byte;
        for (bitCount += 8; bitCount >= kBase64Bits; bitCount -= kBase64Bits)
            text += kBase64Alphabet[(bits >> (bitCount - kBase64Bits)) % kBase64Alphabet.size()];
    }
    if (bitCount > 0)
        text += kBase64Alphabet[(bits << (kBase64Bits - bitCount)) % kBase64Alphabet.size()];
    while (text.size() % kBase64GroupLength != 0)
        text += kBase64Pad;
    return text;
}

std::span<u8> MakeRoom(ConstRCPtr<LIBuffer>& out, u32 offset, std::size_t count) {
    return EnsureBufferSize(out, CheckedSize(u64{offset} + count)).subspan(offset, count);
}

i32 DecodeHex(std::string_view text, ConstRCPtr<LIBuffer>& out, u32 offset) {
    if (text.size() % 2 != 0)
        return E_FAIL;
    for (u8& byte : MakeRoom(out, offset, text.size() / 2)) {
        const i32 high = GetHexDigitValue(text[0]);
        const i32 low = GetHexDigitValue(text[1]);
        if (high < 0 || low < 0)
            return E_FAIL;
        byte = static_cast<u8>(high << 4 | low);
        text.remove_prefix(2);
    }
    return 0;
}

i32 DecodeBase64(std::string_view text, ConstRCPtr<LIBuffer>& out, u32 offset) {
    if (text.size() % kBase64GroupLength != 0)
        return E_FAIL;
    const std::span<u8> room =
        MakeRoom(out, offset, text.size() / kBase64GroupLength * kBase64GroupBytes);
    if (text.empty())
        return 0;

    u32 written = 0;
    u32 bits = 0;
    u32 bitCount = 0;
    for (const char character : text.substr(0, text.find_first_not_of(kBase64Alphabet))) {
        bits = bits << kBase64Bits | static_cast<u32>(kBase64Alphabet.find(character));
        bitCount += kBase64Bits;
        if (bitCount >= 8) {
            bitCount -= 8;
            room[written++] = static_cast<u8>(bits >> bitCount);
        }
    }
    out.GetWritable()->SetSize(offset + written);
    return 0;
}

}  // namespace

std::string EncodeBytes(u32 encoding, ByteSpan bytes) {
    switch (encoding) {
        case kEncodingHex:
            return EncodeHex(bytes);
        case kEncodingBase64:
            return EncodeBase64(bytes);
        default:
            return {};
    }
}

i32 DecodeBytes(u32 encoding, std::string_view text, ConstRCPtr<LIBuffer>& out, u32 offset) {
    switch (encoding) {
        case kEncodingHex:
            return DecodeHex(text, out, offset);
        case kEncodingBase64:
            return DecodeBase64(text, out, offset);
        default:
            return E_INVALIDARG;
    }
}

}  // namespace Duvi
