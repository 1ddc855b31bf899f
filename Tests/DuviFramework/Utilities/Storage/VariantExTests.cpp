/*
 * Checks what VariantEx does with strings, buffers and arrays, and runs the behaviour it has in
 * common with VariantFast against both classes. Values are mostly read from wire forms built by
 * hand and compared again as wire bytes, so a test covers reading and writing as well as the
 * operation it names. Several tests pass a value, or a buffer it shares, as both source and
 * target. These hold the rule that other holders of a buffer never see a change.
 */
#include "DuviFramework/Utilities/Storage/VariantSamples.h"

namespace Duvi {
namespace {

VariantEx Text(std::string_view text) {
    return Read<VariantEx>(Wire::Text(text));
}

// Takes a pointer that must not be null, and includes a string's terminator in the copy.
Bytes Contents(const ConstRCPtr<LIBuffer>& buffer) {
    const ByteSpan bytes = buffer->GetBytes();
    return {bytes.begin(), bytes.end()};
}

// What VariantFast has in common with VariantEx.
template <class V>
class RichVariant : public testing::Test {};
using RichClasses = testing::Types<VariantEx, VariantFast>;
TYPED_TEST_SUITE(RichVariant, RichClasses);

TYPED_TEST(RichVariant, GettersParseStrings) {
    const auto text = [](const char* text) { return Read<TypeParam>(Wire::Text(text)); };
    // Only the word true counts, in any case and with nothing around it. Even "1" is false.
    EXPECT_TRUE(text("tRUE").GetBool());
    for (const char* other : {"1", " True", "True ", "Tru", ""})
        EXPECT_FALSE(text(other).GetBool()) << other;
    // Leading white space is skipped and reading ends at the first character that is no digit. A
    // leading zero does not mean octal.
    EXPECT_EQ(text(" \t-12abc").GetInt32(), -12);
    EXPECT_EQ(text("010").GetInt32(), 10);
    EXPECT_EQ(text("abc").GetInt32(), 0);
    // Narrow types keep the low bits of the 32-bit number: 300 - 256 is 44, and 65537 - 65536 is
    // 1.
    EXPECT_EQ(text("300").GetUInt8(), 44);
    EXPECT_EQ(text("65537").GetInt16(), 1);
    // The number is first limited to INT32_MAX, 0x7FFFFFFF, and its low 16 bits are then 0xFFFF.
    EXPECT_EQ(text("3000000000").GetUInt16(), 0xFFFF);
    EXPECT_EQ(text("3000000000").GetInt32(), INT32_MAX);
    EXPECT_EQ(text("-3000000000").GetInt32(), INT32_MIN);
    EXPECT_EQ(text("3000000000").GetUInt32(), 3000000000u);
    EXPECT_EQ(text("-99999999999999999999").GetInt64(), INT64_MIN);
    // Text is limited to the signed 64-bit range even for the unsigned getter, and -1 then wraps
    // to the largest value.
    EXPECT_EQ(text("99999999999999999999").GetUInt64(), u64{INT64_MAX});
    EXPECT_EQ(text("-1").GetUInt64(), UINT64_MAX);
    EXPECT_EQ(text("2.5e3").GetDouble(), 2500);
    EXPECT_EQ(text("0.1").GetFloat(), 0.1f);
    EXPECT_FALSE(text("-1").IsNegative());
}

// Parsing all of these digits would take hours.
TYPED_TEST(RichVariant, EndlessNumberDoesNotStallItsReader) {
    const auto value = Read<TypeParam>(Wire::Text("0." + std::string(10'000'000, '3')));
    // So many threes differ from a third by far less than a double can show, so an exact
    // comparison holds.
    EXPECT_EQ(value.GetDouble(), 1.0 / 3);
}

TYPED_TEST(RichVariant, EveryTypeHasItsText) {
    // Negative 8-bit and 16-bit numbers show their hex digits widened to 32 bits, while unsigned
    // ones show the width of their own type. The text with %s in it must come out unchanged, not
    // be taken as a format.
    const std::pair<Bytes, std::wstring_view> cases[] = {
        {Wire::Empty(), L"<empty>"},
        {Wire::Bool(true), L"true"},
        {Wire::Bool(false), L"false"},
        {Number<i8>(2, -1), L"-1 (0xFFFFFFFF)"},
        {Number<u8>(3, 10), L"10 (0x0A)"},
        {Number<i16>(4, -2), L"-2 (0xFFFFFFFE)"},
        {Number<u16>(5, 255), L"255 (0x00FF)"},
        {Wire::Int32(1000), L"1000 (0x000003E8)"},
        {Number(7, UINT32_MAX), L"4294967295 (0xFFFFFFFF)"},
        {Float(1.5f), L"1.500000"},
        {Double(-1e10), L"-10000000000.000000"},
        {Wire::Int64(-1), L"-1 (0xFFFFFFFFFFFFFFFF)"},
        {Wire::Int64(255), L"255 (0x00000000000000FF)"},
        {Number(11, 255ull), L"FF"},
        {Wire::Text("%s \xC3\xA9"), L"%s \u00E9"},
        {Ints({}), L"<empty array>"},
        {Wire::Array({Wire::Text("ab"), Ints({5}), Ints({}), Wire::Empty()}),
         L"array(4):\n  [0] ab\n  [1] array(1):\n    [0] 5 (0x00000005)\n  [2] <empty array>\n"
         L"  [3] <empty>"},
    };
    for (const auto& [form, text] : cases)
        EXPECT_EQ(Read<TypeParam>(form).ToString().GetView(), text);

    // The level indents the elements, at two spaces for each level and two more, but not the first
    // line. A scalar ignores it.
    EXPECT_EQ(WideString(Read<TypeParam>(Wire::Array({Wire::Text("a")})).ToStringIndented(1)),
              L"array(1):\n    [0] a");
    EXPECT_EQ(WideString(Read<TypeParam>(Wire::Text("a")).ToStringIndented(1)), L"a");
    // This is longer than the 16383 characters that WideString::Format can give, so the text must
    // not be cut or lost on the way.
    EXPECT_EQ(Read<TypeParam>(Wire::Text(std::string(20'000, 'x'))).ToXML().GetLength(), 20'000u);
    EXPECT_EQ(Read<TypeParam>(Wire::Text("<a>&\"'")).ToXML(), L"&lt;a&gt;&amp;&quot;&apos;");
}

TYPED_TEST(RichVariant, TakesACopyOfACountedBuffer) {
    const RCPtr<LIBuffer> buffer = CreateBuffer(2, 0, true);
    TypeParam value;
    EXPECT_EQ(value.SetBuffer(buffer), kVariantBuffer);
    buffer->FillBytes(9, 0, -1);
    // The argument is the value's own buffer, so its bytes must be copied before the old one is
    // released. The 9s written to the caller's buffer don't show.
    EXPECT_EQ(value.SetBuffer(value.GetBuffer()), kVariantBuffer);
    EXPECT_EQ(Contents(value.GetBuffer()), Hex("0000"));

    EXPECT_EQ(value.SetString(NarrowString("a")), kVariantString);
    EXPECT_EQ(Contents(value.GetBuffer()), Hex("6100"));
    // Setters return the type the value now has. A null buffer makes it empty.
    EXPECT_EQ(value.SetBuffer(gNullPtr<LIBuffer>), kVariantEmpty);
    EXPECT_TRUE(value.IsEmpty());
}

TYPED_TEST(RichVariant, SerializesIntoABufferThatGrowsButNeverShrinks) {
    ConstRCPtr<LIBuffer> buffer;
    // The result counts the bytes written, without the offset: 12 for the array's head and 16 for
    // its one number.
    EXPECT_EQ(Read<TypeParam>(Ints({1})).SerializeToBuffer(buffer, 4), 28);
    EXPECT_EQ(Contents(buffer), Wire::Join({Bytes(4), Ints({1})}));
    EXPECT_EQ(TypeParam().SerializeToBuffer(buffer, 4), 12);
    // The 12 bytes of the empty value overwrite just the array's head, so the number's 16 bytes
    // still stand behind it.
    EXPECT_EQ(Contents(buffer), Wire::Join({Bytes(4), Wire::Empty(), Wire::Int32(1)}));
    // The offset plus 12 bytes does not fit into 32 bits.
    EXPECT_THROW(TypeParam().SerializeToBuffer(buffer, UINT32_MAX - 4), std::bad_alloc);

    const auto value = Read<TypeParam>(Wire::Text("own"));
    buffer = value.GetBuffer();
    // The target is the value's own buffer of 4 bytes, while the form needs 16. The value must
    // keep its text although the caller's pointer moves on to another buffer.
    EXPECT_EQ(value.SerializeToBuffer(buffer, 0), 16);
    EXPECT_EQ(Contents(buffer), Wire::Text("own"));
    EXPECT_STREQ(value.GetString(), "own");
}

TYPED_TEST(RichVariant, SerializingIntoASharedBufferChangesOnlyTheCallersPointer) {
    const auto text = Read<TypeParam>(Wire::Text("0123456789abcdefghij"));
    const TypeParam copy(text);
    const auto seven = Read<TypeParam>(Wire::Int32(7));

    ConstRCPtr<LIBuffer> buffer = text.GetBuffer();
    EXPECT_EQ(seven.SerializeToBuffer(buffer, 0), 16);
    // 16 of the 21 bytes are overwritten, which leaves "ghij" and the terminator at the end.
    EXPECT_EQ(Contents(buffer), Wire::Join({Wire::Int32(7), Hex("6768696A 00")}));
    buffer = text.GetBuffer();
    EXPECT_EQ(seven.SerializeToBuffer(buffer, 20), 16);
    // Writing 16 bytes at offset 20 needs 36, so the caller gets a larger buffer and the text
    // keeps its 21 bytes.
    EXPECT_EQ(buffer->GetSize(), 36u);
    EXPECT_EQ(text.GetBuffer()->GetSize(), 21u);
    EXPECT_STREQ(text.GetString(), "0123456789abcdefghij");
    EXPECT_STREQ(copy.GetString(), "0123456789abcdefghij");

    buffer = NarrowString().GetBuffer();
    EXPECT_EQ(seven.SerializeToBuffer(buffer, 0), 16);
    EXPECT_EQ(Contents(buffer), Wire::Int32(7));
    EXPECT_STREQ(NarrowString().GetText(), "");
}

TYPED_TEST(RichVariant, GetBufferThrowsForOtherTypes) {
    // The whole message is compared, so the class name, the path and the line number in it are all
    // fixed.
    const auto expectMessage = [](const Bytes& form, const std::string& name, const char* line) {
        EXPECT_THAT(
            [&] { Read<TypeParam>(form).GetBuffer(); },
            testing::ThrowsMessage<std::runtime_error>(testing::StrEq(
                "Runtime Error : Duvi::" + name +
                "::GetBuffer : Device\\DuviFramework\\Utilities\\Storage\\" + name + line)));
    };
    // A number in a VariantFast is refused by the VariantEx that holds it, hence that name for
    // both classes. VariantFast itself refuses only the empty value and arrays.
    expectMessage(Wire::Int32(1), "VariantEx", " : Line 483");
    for (const Bytes& form : {Wire::Empty(), Ints({1})}) {
        if (std::same_as<TypeParam, VariantFast>)
            expectMessage(form, "VariantFast", " : Line 186");
        else
            expectMessage(form, "VariantEx", " : Line 483");
    }
}

TYPED_TEST(RichVariant, OrdersStringsAsADictionaryAndMixedTypesAsNumbers) {
    ExpectAscending<TypeParam>(
        {Wire::Text("a"), Wire::Text("ab"), Wire::Text("b"), Wire::Text("\x80")});
    // The 2, the 2.4 and the text 2.5 are in order only if fractions count. Cut to integers, they
    // would be equal.
    ExpectAscending<TypeParam>({Wire::Empty(), Wire::Int32(-2), Wire::Int64(2), Double(2.4),
                                Wire::Text("2.5"), Wire::Buffer({3})});
}

TEST(VariantEx, OrdersArraysElementByElement) {
    // The first element that differs decides, and length counts only when one array begins with
    // the other. VariantFast orders arrays by length first.
    ExpectAscending<VariantEx>({Ints({1}), Ints({1, 0}), Ints({1, 5}), Ints({2})});
    ExpectAscending<VariantEx>({Wire::Array({Wire::Text("ab")}), Wire::Array({Wire::Text("b")})});
}

TEST(VariantEx, CopySharesTheBufferAndAssignDoesNot) {
    VariantEx value = Text("abc");
    // Copying a value onto itself must not release the buffer it is about to share.
    value.Copy(value);
    EXPECT_STREQ(value.GetString(), "abc");
    VariantEx other;
    EXPECT_EQ(CopyVariantEx(value, other).GetBuffer(), value.GetBuffer());
    other.Assign(value);
    EXPECT_NE(other.GetBuffer(), value.GetBuffer());
    EXPECT_TRUE(other == value);
}

TEST(VariantEx, ResizingLeavesCopiesAlone) {
    auto value = Read<VariantEx>(Wire::Buffer({1, 2, 3}));
    const VariantEx copy(value);
    EXPECT_EQ(value.ResizeBuffer(100'000), kVariantBuffer);
    EXPECT_EQ(Contents(copy.GetBuffer()), Hex("010203"));
    EXPECT_EQ(Written(copy), Wire::Buffer({1, 2, 3}));
    value.ResizeBuffer(4);
    // The first three bytes survive growing and shrinking, and the fourth, which the value never
    // set, is zero.
    EXPECT_EQ(Written(value), Wire::Buffer({1, 2, 3, 0}));

    VariantEx text = Text("abc");
    // Only buffers are resized. A string keeps its text, and the result names its type.
    EXPECT_EQ(text.ResizeBuffer(1), kVariantString);
    EXPECT_STREQ(text.GetString(), "abc");
}

TEST(VariantEx, CopiedEmptyBufferCanBeResized) {
    const VariantBase base(Read(Wire::Buffer({})));
    VariantEx value;
    VariantFast(base).CopyTo(value);
    // An empty buffer is still a buffer object, not a null pointer, and a value holding one is not
    // the empty value.
    EXPECT_EQ(value.GetBuffer()->GetSize(), 0u);
    value.ResizeBuffer(2);
    EXPECT_EQ(Written(value), Wire::Buffer({0, 0}));
    value.ResizeBuffer(0);
    EXPECT_EQ(Written(VariantEx(value)), Wire::Buffer({}));
}

TEST(VariantEx, ArrayGoesToAListAndBack) {
    const Bytes form = Wire::Array({Wire::Text("a"), Wire::Empty(), Ints({1})});
    Array<VariantEx> items;
    items.AppendItem(Read<VariantEx>(form));
    // The source lies in the list that receives its elements, so it must stay alive until they
    // have been taken from it.
    EXPECT_EQ(VariantEx::GetArray(items.At(0), items), 0);
    auto target = Read<VariantFast>(Ints({1, 2, 3, 4}));
    // The four old elements are replaced as a whole, leaving three. An empty list gives an empty
    // array, not the empty value.
    EXPECT_EQ(Written(SetArrayFromItems(items, target)), form);
    items.RemoveAll();
    EXPECT_EQ(Written(SetArrayFromItems(items, target)), Ints({}));
}

TEST(SetArrayFromItems, TakesPlainVariantsAsAListOrARange) {
    Array<VariantBase> items;
    for (const i32 number : {1, 2})
        items.AppendItem(Read(Wire::Int32(number)));
    VariantFast target;
    EXPECT_EQ(Written(SetArrayFromItems(items.ConstRBegin(), items.ConstREnd(), target)),
              Ints({2, 1}));
    // The target is itself one of the items, so it may change only after all of them have been
    // read.
    EXPECT_EQ(Written(SetArrayFromItems(items, items.At(0))), Ints({1, 2}));
}

}  // namespace
}  // namespace Duvi
