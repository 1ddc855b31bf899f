/*
 * Checks how the string classes convert, reverse and format text, and how they turn bytes into
 * base64 or hex text and back. Conversions and Decode hand their result over through the caller's
 * buffer pointer, and ContentsOf copies it out to be compared byte by byte. Return codes are
 * checked along with the contents, because a call that fails can still leave what it had converted
 * so far. Wide text shows up as little-endian bytes, so 'a' is 6100.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

#include "DuviFramework/Utilities/Storage/NetworkMACAddress.h"
#include "DuviFramework/Utilities/Storage/StringT.h"
#include "Support/Hex.h"

namespace Duvi {
namespace {

using Support::Hex;

// The pointer must not be null. A terminator that lies in the buffer is part of the copy.
Support::Bytes ContentsOf(const ConstRCPtr<LIBuffer>& buffer) {
    return {buffer->GetBytes().begin(), buffer->GetBytes().end()};
}

TEST(StringConversion, KeepsWhatPrecedesAMalformedSequence) {
    ConstRCPtr<LIBuffer> out;
    EXPECT_EQ(WideString::ConvertFromNarrow(out, "ab\xFFxy", -1), E_FAIL);
    EXPECT_EQ(ContentsOf(out), Hex("6100 6200 0000"));
    // A count doesn't carry the conversion past an embedded null: of the three bytes only 'a'
    // arrives, with one terminator, and the call succeeds.
    EXPECT_EQ(WideString::ConvertFromNarrow(out, "a\0b", 3), 0);
    EXPECT_EQ(ContentsOf(out), Hex("6100 0000"));
    // The count ends the source right after a high surrogate, so its pair is incomplete and the
    // call fails. With -1 below, a lone surrogate passes as three bytes instead.
    EXPECT_EQ(NarrowString::ConvertFromWide(out, L"a\xD800z", 2), E_FAIL);
    EXPECT_EQ(ContentsOf(out), Hex("61 00"));
    EXPECT_EQ(NarrowString::ConvertFromWide(out, L"\xD800", -1), 0);
    EXPECT_EQ(ContentsOf(out), Hex("ED A0 80 00"));

    WideString text;
    text.Assign("h\xC3\xA9l", 3);
    EXPECT_STREQ(text.GetText(), L"h\u00E9");
    // Counts are in source bytes, not characters. One byte is half of the two-byte sequence, so
    // nothing is inserted and the text stays as it was.
    EXPECT_EQ(text.Insert(1, "\xC3\xA9", 1), 0);
    EXPECT_STREQ(text.GetText(), L"h\u00E9");
}

TEST(StringConversion, ReplacesValuesBeyondUnicode) {
    const u32 text[] = {0x110000, 0x1F600, 0};
    ConstRCPtr<LIBuffer> out;
    // The replacement character takes the place of 0x110000 and conversion goes on to 0x1F600. The
    // narrow conversion still reports E_FAIL, while the wide one returns 0 for the same input.
    EXPECT_EQ(NarrowString::ConvertFromUTF32(out, text, -1), E_FAIL);
    EXPECT_EQ(ContentsOf(out), Hex("EF BF BD  F0 9F 98 80  00"));
    EXPECT_EQ(WideString::ConvertFromUTF32(out, text, 2), 0);
    // 0x1F600 less 0x10000 is 0xF600. Its upper bits 0x3D give D83D and its lower ten bits 0x200
    // give DE00, each stored low byte first.
    EXPECT_EQ(ContentsOf(out), Hex("FDFF 3DD8 00DE 0000"));
    EXPECT_EQ(WideString::ConvertFromUTF32(out, nullptr, -1), E_FAIL);
}

TEST(StringReverse, NarrowKeepsCharactersWholeAndWideDoesNot) {
    EXPECT_STREQ(NarrowString("h\u00E9\U0001F600\U00010000").Reverse().GetText(),
                 "\U00010000\U0001F600\u00E9h");
    // Wide text is reversed unit by unit, which swaps the halves of the pair. The 'a' is written
    // as \x61 because a plain a would be read as one more hex digit of \xD83D.
    EXPECT_STREQ(WideString(L"a\U0001F600").Reverse().GetText(), L"\xDE00\xD83D\x61");
}

TEST(StringFormat, WritesNumbers) {
    // For integers the second argument is a least width that counts the sign, filled with zeros.
    // For floating point it is the number of decimals. A negative one leaves integers unpadded and
    // gives six decimals.
    EXPECT_EQ(NarrowString::FromNumber(i16{-5}, 3).GetView(), "-05");
    EXPECT_EQ(NarrowString::FromNumber(0, 0).GetView(), "0");
    EXPECT_EQ(NarrowString::FromNumber(~u64{0}, -9).GetView(), "18446744073709551615");
    EXPECT_EQ(NarrowString::FromNumber(1.5f, -1).GetView(), "1.500000");
    EXPECT_STREQ(WideString::FromNumber(u32{7}, 4).GetText(), L"0007");
    EXPECT_STREQ(WideString::FromNumber(std::numeric_limits<i64>::min(), -1).GetText(),
                 L"-9223372036854775808");
    EXPECT_STREQ(WideString::FromNumber(-1.5, 2).GetText(), L"-1.50");
    EXPECT_STREQ(WideString::Format("%s %ls #%u", "a", L"b", 3u).GetText(), L"a b #3");
    EXPECT_STREQ(MACAddressToString({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE}).GetText(),
                 L"00:1A:2B:3C:4D:FE");
}

TEST(StringFormat, AResultThatIsTooLongIsEmpty) {
    // 16383 characters is the longest result Format gives. One more yields an empty string, not a
    // shortened one.
    EXPECT_EQ(NarrowString::Format("%*d", 16383, 1).GetLength(), 16383u);
    EXPECT_EQ(WideString::Format(L"%*d", 16383, 1).GetLength(), 16383u);
    EXPECT_TRUE(NarrowString::Format("%*d", 16384, 1).IsEmpty());
    EXPECT_TRUE(WideString::Format(L"%*d", 16384, 1).IsEmpty());
    EXPECT_EQ(NarrowString::FromNumber(1, 16383).GetLength(), 16383u);
    EXPECT_TRUE(NarrowString::FromNumber(1, 50'000'000).IsEmpty());
    EXPECT_TRUE(WideString::FromNumber(1u, 50'000'000).IsEmpty());
    EXPECT_TRUE(NarrowString::FromNumber(1.5, std::numeric_limits<i32>::max()).IsEmpty());

    NarrowString text("abc");
    // The argument points into the text being assigned, so the result must be complete before the
    // old buffer is let go.
    EXPECT_EQ(text.AssignFormat("<%s>", text.GetText()).GetView(), "<abc>");
    EXPECT_TRUE(text.AssignFormat("%*d", 16384, 1).IsEmpty());
}

TEST(ByteText, EncodesAndDecodesThePublishedVectors) {
    const struct {
        u32 encoding;
        const char *bytes, *text;
    } kCases[] = {
        {kEncodingBase64, "", ""},         {kEncodingBase64, "66", "Zg=="},
        {kEncodingBase64, "666F", "Zm8="}, {kEncodingBase64, "666F6F626172", "Zm9vYmFy"},
        {kEncodingBase64, "FBFF", "+/8="}, {kEncodingHex, "01AB", "01AB"},
    };
    // The empty case also needs a buffer from Decode, if one of size zero, since ContentsOf
    // dereferences the pointer.
    for (const auto& [encoding, digits, text] : kCases) {
        const Support::Bytes bytes = Hex(digits);
        EXPECT_EQ(WideString::Encode(encoding, bytes.data(), bytes.size()).GetView(), text);
        ConstRCPtr<LIBuffer> out;
        EXPECT_EQ(WideString(text).Decode(encoding, out, 0), 0);
        EXPECT_EQ(ContentsOf(out), bytes);
    }
}

TEST(ByteText, DecodesAtAnOffsetAndRefusesWhatCannotBeBytes) {
    ConstRCPtr<LIBuffer> out;
    // Base64 text must come in groups of four and hex text in pairs. These refusals, and the
    // offset whose sum with the decoded size overflows 32 bits, leave the pointer null.
    EXPECT_EQ(NarrowString("TWE").Decode(kEncodingBase64, out, 0), E_FAIL);
    EXPECT_EQ(NarrowString("abc").Decode(kEncodingHex, out, 0), E_FAIL);
    EXPECT_EQ(NarrowString("abcd").Decode(2, out, 0), E_INVALIDARG);
    EXPECT_THROW(NarrowString("abcd").Decode(kEncodingHex, out, 0xFFFFFFFF), std::bad_alloc);
    EXPECT_FALSE(out);

    // Base64 decoding ends quietly at the '!': TWE gives 4D 61, and the group after it is ignored.
    // The two bytes before the offset are zero.
    EXPECT_EQ(NarrowString("TWE!TWFu").Decode(kEncodingBase64, out, 2), 0);
    EXPECT_EQ(ContentsOf(out), Hex("00 00 4D 61"));
    // Hex decoding reports the bad pair but keeps the FF already written at offset 1. The bytes
    // around it stay, as the buffer is large enough.
    EXPECT_EQ(NarrowString("fFzz").Decode(kEncodingHex, out, 1), E_FAIL);
    EXPECT_EQ(ContentsOf(out), Hex("00 FF 4D 61"));
}

TEST(ByteText, DecodingIntoTheTextsOwnBufferLeavesTheText) {
    const NarrowString text("TWFu");
    ConstRCPtr<LIBuffer> out = text.GetBuffer();
    EXPECT_EQ(text.Decode(kEncodingBase64, out, 1), 0);
    // The byte before the offset is kept, and the new buffer ends with the last decoded byte.
    EXPECT_EQ(ContentsOf(out), Hex("54 4D 61 6E"));
    EXPECT_EQ(text.GetView(), "TWFu");
}

TEST(ByteText, DecodingIntoASharedBufferChangesOnlyTheCallersPointer) {
    const NarrowString other("xyz");
    ConstRCPtr<LIBuffer> out = other.GetBuffer();
    EXPECT_EQ(NarrowString("41").Decode(kEncodingHex, out, 0), 0);
    // Bytes behind the decoded one are carried over from the old buffer. Further down, 2 + 6 bytes
    // exceed its 4, so the result grows to 8.
    EXPECT_EQ(ContentsOf(out), Hex("41 79 7A 00"));
    out = other.GetBuffer();
    EXPECT_EQ(WideString(L"TWFuTWFu").Decode(kEncodingBase64, out, 2), 0);
    EXPECT_EQ(ContentsOf(out), Hex("78 79 4D 61 6E 4D 61 6E"));
    EXPECT_EQ(other.GetBuffer()->GetSize(), 4u);
    EXPECT_EQ(other.GetView(), "xyz");

    out = NarrowString().GetBuffer();
    EXPECT_EQ(NarrowString("41").Decode(kEncodingHex, out, 0), 0);
    EXPECT_EQ(ContentsOf(out), Hex("41"));
    // Decoding through one empty string's buffer must not show up in the next empty string.
    EXPECT_STREQ(NarrowString().GetText(), "");
}

TEST(ByteText, HexDigitIsCheckedInEitherPlace) {
    // Each of these lies just outside a range of digits.
    for (const char bad : std::string_view("/:@G`g")) {
        // The braces build a string of two characters. Parentheses would select the constructor
        // that takes a count and a character.
        for (const std::string& pair : {std::string{bad, '1'}, std::string{'1', bad}}) {
            SCOPED_TRACE(pair);
            ConstRCPtr<LIBuffer> out;
            EXPECT_EQ(NarrowString(("4D" + pair).c_str()).Decode(kEncodingHex, out, 0), E_FAIL);
            // The buffer has room for both pairs from the start, so the place of the bad pair
            // stays zero.
            EXPECT_EQ(ContentsOf(out), Hex("4D 00"));
        }
    }
}

}  // namespace
}  // namespace Duvi
