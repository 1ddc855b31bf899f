/*
 * Runs the UTF-8, UTF-16 and UTF-32 converters over whole ranges and over chosen malformed input.
 * Convert places source and target in guarded buffers, calls the converter and gathers its result,
 * the units consumed and the units written into an Outcome that can be compared in one step.
 * ConvertAll builds on it for input that must convert completely. Together the cases fix where the
 * cursors stop, which matters to callers that resume or report an error position.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "DuviFramework/Utilities/Storage/Unicode.h"
#include "Support/GuardedBuffer.h"
#include "Support/Hex.h"

namespace Duvi {
namespace {

using Support::Hex;

template <class To>
struct Outcome {
    bool operator==(const Outcome&) const = default;

    UtfConversionResult result;
    // Counted in source units, not characters: a surrogate pair counts as two.
    std::size_t consumed;
    std::vector<To> units;
};

// A converter moves both cursors forward through their pointers. The second and fourth arguments
// are the fixed ends of source and target.
template <class From, class To>
using Converter = UtfConversionResult(const From**, const From*, To**, To*, u32);

// Source and target both end at a no-access page.
template <class From, class To>
Outcome<To> Convert(Converter<From, To>& converter, const std::vector<From>& text, u32 flags,
                    std::size_t room = 16) {
    const Support::GuardedBuffer input(AsBytes(text.data(), text.size() * sizeof(From)));
    const Support::GuardedBuffer output(room * sizeof(To));
    const auto* const first = reinterpret_cast<const From*>(input.Get().data());
    auto* const start = reinterpret_cast<To*>(output.Get().data());
    const From* source = first;
    To* target = start;
    const auto result = converter(&source, first + text.size(), &target, start + room, flags);
    // The distance each cursor has moved tells what was read and written, even when the converter
    // stopped early.
    return {result, static_cast<std::size_t>(source - first), {start, target}};
}

template <class From, class To>
std::vector<To> ConvertAll(Converter<From, To>& converter, const std::vector<From>& text) {
    // Four bytes for each source unit are enough in every direction. From UTF-32 to UTF-16, for
    // example, that is two units per character, a full surrogate pair.
    Outcome<To> outcome = Convert(converter, text, kUtfStrict, text.size() * 4 / sizeof(To));
    EXPECT_EQ(outcome.result, UtfConversionOk);
    return std::move(outcome.units);
}

TEST(Unicode, EveryScalarValueSurvivesEachConversionAndAgreesWithWindows) {
    std::vector<u32> utf32;
    for (u32 value = 0; value <= 0x10FFFF; ++value) {
        // Surrogates are not scalar values, and the strict conversions used here would refuse
        // them.
        if (value < 0xD800 || value > 0xDFFF)
            utf32.push_back(value);
    }
    const std::vector<u16> utf16 = ConvertAll(Utf32ToUtf16, utf32);

    std::vector<u8> utf8(utf32.size() * 4);
    // Windows supplies the reference bytes. Were the UTF-16 above malformed, the call would return
    // 0 and leave utf8 empty, so the comparisons below would fail.
    utf8.resize(WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, reinterpret_cast<const wchar_t*>(utf16.data()), utf16.size(),
        reinterpret_cast<char*>(utf8.data()), utf8.size(), nullptr, nullptr));

    EXPECT_TRUE(ConvertAll(Utf16ToUtf8, utf16) == utf8);
    EXPECT_TRUE(ConvertAll(Utf32ToUtf8, utf32) == utf8);
    EXPECT_TRUE(ConvertAll(Utf8ToUtf16, utf8) == utf16);
    EXPECT_TRUE(ConvertAll(Utf8ToUtf32, utf8) == utf32);
    EXPECT_TRUE(ConvertAll(Utf16ToUtf32, utf16) == utf32);
}

TEST(Unicode, MalformedUtf8StopsEvenALenientConversion) {
    // Covers stray and wrong trailing bytes, overlong forms (E0 9F BF would be U+07FF), the
    // surrogate ED A0 80, values past the end of Unicode (F4 90 80 80 would be U+110000) and a
    // five-byte lead.
    for (const char* digits :
         {"80", "C0 80", "C1 BF", "C2 41", "E0 9F BF", "E2 82 41", "ED A0 80", "ED 41 80",
          "F0 8F BF BF", "F4 90 80 80", "F4 41 80 80", "F5 80 80 80", "F8 88 80 80 80"}) {
        SCOPED_TRACE(digits);
        Support::Bytes bytes = Hex(digits);
        EXPECT_FALSE(IsWellFormedUtf8(bytes.data(), bytes.size()));
        // With a valid character in front, a count of 1 proves that the converter stopped at the
        // start of the bad sequence.
        bytes.insert(bytes.begin(), 'a');
        EXPECT_EQ(Convert(Utf8ToUtf16, bytes, kUtfLenient),
                  (Outcome<u16>{UtfSourceIllegal, 1, {'a'}}));
    }
    const Support::Bytes euro = Hex("E2 82 AC");
    EXPECT_TRUE(IsWellFormedUtf8At(euro.data(), euro.data() + 3));
    EXPECT_FALSE(IsWellFormedUtf8At(euro.data(), euro.data() + 2));
    EXPECT_FALSE(IsWellFormedUtf8(euro.data(), 2));
}

TEST(Unicode, ACharacterIsConvertedWholeOrNotAtAll) {
    EXPECT_EQ(Convert(Utf8ToUtf32, Hex("61 E2 82"), kUtfLenient),
              (Outcome<u32>{UtfSourceExhausted, 1, {'a'}}));
    EXPECT_EQ(Convert(Utf16ToUtf8, {'a', 0xD800}, kUtfLenient),
              (Outcome<u8>{UtfSourceExhausted, 1, {'a'}}));
    // 'a' takes one of the two places and the emoji needs two, so neither half is written and the
    // source cursor stays in front of it.
    EXPECT_EQ(Convert(Utf8ToUtf16, Hex("61 F0 9F 98 80"), kUtfStrict, 2),
              (Outcome<u16>{UtfTargetExhausted, 1, {'a'}}));
    EXPECT_EQ(Convert(Utf16ToUtf8, {'a', 0xD83D, 0xDE00}, kUtfStrict, 4),
              (Outcome<u8>{UtfTargetExhausted, 1, {'a'}}));
    EXPECT_EQ(Convert(Utf16ToUtf32, {'a', 0xD83D, 0xDE00}, kUtfStrict, 1),
              (Outcome<u32>{UtfTargetExhausted, 1, {'a'}}));
}

TEST(Unicode, OnlyALenientConversionPassesALoneSurrogate) {
    EXPECT_EQ(Convert(Utf16ToUtf8, {0xD800, 'a'}, kUtfStrict),
              (Outcome<u8>{UtfSourceIllegal, 0, {}}));
    EXPECT_EQ(Convert(Utf16ToUtf8, {0xD800, 'a'}, kUtfLenient),
              (Outcome<u8>{UtfConversionOk, 2, Hex("ED A0 80 61")}));
    // UTF-32 output takes the lone surrogate over unchanged. In the other direction, below, a
    // lenient conversion writes U+FFFD in its place.
    EXPECT_EQ(Convert(Utf16ToUtf32, {0xDC00}, kUtfLenient),
              (Outcome<u32>{UtfConversionOk, 1, {0xDC00}}));
    EXPECT_EQ(Convert(Utf32ToUtf16, {0xD800}, kUtfStrict), (Outcome<u16>{UtfSourceIllegal, 0, {}}));
    EXPECT_EQ(Convert(Utf32ToUtf16, {0xD800}, kUtfLenient),
              (Outcome<u16>{UtfConversionOk, 1, {0xFFFD}}));
}

TEST(Unicode, AValueBeyondUnicodeDoesNotStopTheConversion) {
    // Both values are consumed. Strict conversion leaves the bad one out and reports it, while
    // lenient conversion replaces it.
    EXPECT_EQ(Convert(Utf32ToUtf16, {0x110000, 'a'}, kUtfStrict),
              (Outcome<u16>{UtfSourceIllegal, 2, {'a'}}));
    EXPECT_EQ(Convert(Utf32ToUtf16, {0x110000, 'a'}, kUtfLenient),
              (Outcome<u16>{UtfConversionOk, 2, {0xFFFD, 'a'}}));
    // Unlike the conversion to UTF-16, this one reports the value even when lenient, though it
    // writes the replacement.
    EXPECT_EQ(Convert(Utf32ToUtf8, {0x110000, 'a'}, kUtfLenient),
              (Outcome<u8>{UtfSourceIllegal, 2, Hex("EF BF BD 61")}));
}

}  // namespace
}  // namespace Duvi
