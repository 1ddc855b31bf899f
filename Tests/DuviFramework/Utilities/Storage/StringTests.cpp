#include <gtest/gtest.h>

#include <string>

#include "DuviFramework/ObjectBase/Exception.h"
#include "DuviFramework/Utilities/Storage/StringT.h"
#include "Support/GuardedBuffer.h"
#include "Support/Hex.h"

namespace Duvi {
namespace {

template <class String>
class AnyString : public testing::Test {
protected:
    using Unit = typename String::View::value_type;

    static String Make(const char* text) { return String(text); }
    static std::string TextOf(const String& text) { return NarrowString(text).GetText(); }
    static u32 UnitsOf(const String& text) { return text.GetBuffer()->GetSize() / sizeof(Unit); }

    static bool SharesTheEmptyBuffer(const String& text) {
        return text.GetBuffer() == String::Empty().GetBuffer();
    }
};
using StringTypes = testing::Types<WideString, NarrowString>;
TYPED_TEST_SUITE(AnyString, StringTypes);

TYPED_TEST(AnyString, EmptyResultsCostNoBuffer) {
    using Unit = typename TestFixture::Unit;
    auto cleared = this->Make("abc");
    cleared.Clear();
    auto unlocked = this->Make("abc");
    *unlocked.Lock(0) = 0;
    unlocked.Unlock();
    for (const TypeParam& text : {TypeParam(), TypeParam(static_cast<const Unit*>(nullptr)),
                                  this->Make(""), this->Make("abc").Mid(3), cleared, unlocked}) {
        EXPECT_TRUE(this->SharesTheEmptyBuffer(text));
        EXPECT_TRUE(text == nullptr);
    }
    EXPECT_FALSE(this->SharesTheEmptyBuffer(TypeParam(Unit{})));
    EXPECT_EQ(this->TextOf(TypeParam(Unit{'x'})), "x");
}

TYPED_TEST(AnyString, LockingLeavesEveryCopyAlone) {
    auto text = this->Make("abc");
    const TypeParam before = text;
    EXPECT_EQ(before.GetText(), text.GetText());

    auto* const units = text.Lock(10);
    EXPECT_EQ(text.Lock(10), nullptr);
    const TypeParam during = text;
    units[3] = 'd';
    EXPECT_EQ(text.GetLength(), 4u);
    EXPECT_EQ(this->UnitsOf(text), 10u);
    EXPECT_EQ(text.Unlock(), 0u);
    EXPECT_EQ(text.Unlock(), 1u);

    EXPECT_EQ(this->TextOf(text), "abcd");
    EXPECT_EQ(this->UnitsOf(text), 5u);
    EXPECT_EQ(this->TextOf(before), "abc");
    EXPECT_EQ(this->TextOf(during), "abc");
    text.Lock(2);
    EXPECT_EQ(this->TextOf(text), "a");
}

TYPED_TEST(AnyString, ALockedStringIsWrittenInPlaceAndOnlyAppendingGrowsIt) {
    TypeParam text;
    const auto* const units = text.Lock(4);
    text = this->Make("ac");
    EXPECT_EQ(text.Insert(1, this->Make("b")), 0);
    EXPECT_THROW(text = this->Make("abcd"), Exception<std::runtime_error>);
    EXPECT_THROW(text.Insert(0, this->Make("x")), Exception<std::runtime_error>);
    EXPECT_EQ(text.GetText(), units);

    text += text;
    EXPECT_EQ(this->TextOf(text), "abcabc");
    EXPECT_EQ(this->UnitsOf(text), 7u);
    EXPECT_EQ(text.Unlock(), 0u);
}

TYPED_TEST(AnyString, TakesItsOwnTextAsAnArgument) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        auto text = this->Make("hello");
        if (locked)
            text.Lock(40);
        text = *&text;
        text.Assign(text.GetText() + 1, 3);
        text.Insert(1, text);
        text.Insert(0, text.GetText() + 4, kWholeText);
        EXPECT_EQ(this->TextOf(text), "lleellll");
        text.ReplaceAnyOf(text.GetText() + 4, '-');
        text += text;
        EXPECT_EQ(this->TextOf(text), "--ee------ee----");
    }
}

TYPED_TEST(AnyString, MidKeepsWhatTheWindowCovers) {
    const struct {
        i32 start;
        u32 count;
        const char* expected;
    } kCases[] = {{1, 3, "ell"}, {3, 10, "lo"},          {5, 1, ""},
                  {1, 0, ""},    {-2, 5, "lo"},          {-7, 3, "h"},
                  {-10, 3, ""},  {2, 0xFFFFFFFF, "llo"}, {INT_MIN, 0xFFFFFFFF, "hello"}};
    const auto text = this->Make("hello");
    for (const auto& [start, count, expected] : kCases)
        EXPECT_EQ(this->TextOf(text.Mid(start, count)), expected) << start << ", " << count;
    EXPECT_EQ(this->TextOf(text.Mid(-2)), "lo");
    EXPECT_EQ(this->TextOf(text.Mid(-9)), "hello");
    EXPECT_EQ(this->TextOf(text.Mid(9)), "");
}

TYPED_TEST(AnyString, InsertsTextOfEitherEncodingUpToTheEnd) {
    auto text = this->Make("hello");
    EXPECT_EQ(text.Insert(6, this->Make("x")), E_INVALIDARG);
    EXPECT_EQ(text.Insert(5, "!", kWholeText), 0);
    EXPECT_EQ(text.Insert(1, L"ABCDEF", 2), 0);
    EXPECT_EQ(this->TextOf(this->Make(">") + text), ">hABello!");
    EXPECT_EQ(this->UnitsOf(text), 9u);
}

TYPED_TEST(AnyString, ComparesAndSearchesByUnit) {
    const auto text = this->Make("a.b.c");
    EXPECT_TRUE(text == this->Make("a.b.c"));
    EXPECT_FALSE(text == this->Make("a.b.C"));
    EXPECT_FALSE(text == this->Make("a.b").GetText());
    EXPECT_FALSE(text == nullptr);
    EXPECT_TRUE(text.EndsWith(this->Make(".c")));
    EXPECT_FALSE(text.EndsWith(this->Make("xa.b.c")));
    EXPECT_EQ(text.ReverseFind('.'), 3);
    EXPECT_EQ(text.ReverseFind('x'), -1);
}

TYPED_TEST(AnyString, SplitsOffItsFirstToken) {
    const struct {
        const char *text, *token, *rest;
    } kCases[] = {
        {"a,b,c", "a", "b,c"}, {",;a,,b", "a", ",b"}, {"abc", "abc", ""}, {",,,", "", ""}};
    for (const auto& [input, token, rest] : kCases) {
        auto text = this->Make(input);
        EXPECT_EQ(this->TextOf(text.SplitFirstToken(this->Make(",;"))), rest);
        EXPECT_EQ(this->TextOf(text), token);
    }
}

TYPED_TEST(AnyString, ReadsNoFurtherThanItsLimit) {
    const Support::GuardedBuffer unterminated(Support::Hex("61 62 63"));
    TypeParam text;
    text.Assign(reinterpret_cast<const char*>(unterminated.Get().data()), 3);
    EXPECT_EQ(this->TextOf(text), "abc");
}

TEST(WideString, ASizeThatWrapsIsRefusedAndLeavesItUnlocked) {
    WideString text(L"abc");
    EXPECT_THROW(text.Lock(0x80000002), std::bad_alloc);
    EXPECT_STREQ(text.GetText(), L"abc");
    EXPECT_EQ(text.Unlock(), 1u);
}

TEST(NarrowString, SharesABufferOnlyWhenItHoldsExactlyOneText) {
    const NarrowString exact("abc");
    EXPECT_EQ(NarrowString(exact.GetBuffer()).GetText(), exact.GetText());

    const auto buffer = CreateBuffer(4, 0, true);
    buffer->FillBytes('x', 0, 2);
    EXPECT_EQ(NarrowString(buffer).GetView(), "xx");
    buffer->FillBytes('x', 0, 4);
    EXPECT_EQ(NarrowString(buffer).GetView(), "xxxx");
    EXPECT_EQ(buffer->GetSize(), 4u);
}

}  // namespace
}  // namespace Duvi
