/*
 * Checks the values that the skin globals start with, and how the arrays of font runs and counted
 * pointers insert, copy and fail. Runs are compared as tuples of their fields, built by FieldsOf.
 * The globals are only read here; the tests that change runs do so on a local LFontText.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <tuple>

#include "DuviFramework/Skinning/SkinGlobals.h"

namespace Duvi {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;

using FontRun = LFontText::FontAtIndex;

// Every field of a run, in their order.
auto FieldsOf(const FontRun& run) {
    return std::tuple(run.index, run.style, run.color, run.font.Get(), run.bounds);
}

const auto kNewRun = FieldsOf(FontRun{0, 0, 0xFF000000, nullptr, {0, 0, 0, 0}});

TEST(SkinGlobals, JoinedNamesHaveTheirFullText) {
    EXPECT_EQ(gSkinNames.appSkinExtension.dotted, L".appskin");
    EXPECT_EQ(gSkinNames.sharedImagesFolder, LR"(SharedComponents\Images)");
    EXPECT_EQ(gSkinNames.applicationDescriptorFile, L"Application.dsc");
    EXPECT_EQ(gSkinNames.partSeparator.length, 2u);
}

TEST(SkinGlobals, FontTextStartsWithOneRunWithoutAFont) {
    // A reference, so the checks look at the global itself and not at a copy of it.
    const LFontText& text = gSkinDefaults.fontText;
    EXPECT_TRUE(text.mText.IsEmpty());
    // An empty text must share the buffer of WideString::Empty(), so the pointers are compared and
    // not only the contents.
    EXPECT_EQ(text.mText.GetBuffer(), WideString::Empty().GetBuffer());
    EXPECT_EQ(text.mBounds, (std::array<u32, 4>{0, 0, 0, 0}));
    ASSERT_EQ(text.mFonts.GetCount(), 1u);
    EXPECT_EQ(FieldsOf(text.mFonts.ConstAt(0)), kNewRun);
}

TEST(SkinGlobals, TheArraysAreEmptyAndHoldNoStorage) {
    const auto expectEmpty = [](const auto& array, const char* name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(array.GetCount(), 0u);
        EXPECT_EQ(array.GetCapacity(), 0u);
        EXPECT_EQ(array.GetConstData(), nullptr);
    };
    expectEmpty(gSkinDefaults.skinIdentifiers, "skin identifiers");
    expectEmpty(gSkinDefaults.controlIdentifiers, "control identifiers");
    expectEmpty(gSkinDefaults.lookDescriptors, "look descriptors");
    expectEmpty(gSkinDefaults.skinDescriptors, "skin descriptors");
    expectEmpty(gSkinDefaults.controlDescriptors, "control descriptors");
}

TEST(FontText, InsertedRunsHaveTheDefaults) {
    const RCPtr<LFont> font = MakeRC<LFont>();
    LFontText text;
    // Each field gets a different value, so one that is lost or swapped when the run moves is
    // noticed.
    text.mFonts.At(0) = FontRun{1, 2, 3, font, {4, 5, 6, 7}};
    const auto firstRun = FieldsOf(text.mFonts.ConstAt(0));

    // Two runs go in before the existing one, which moves from index 0 to 2. The result is the new
    // count, 1 + 2 = 3.
    EXPECT_EQ(text.mFonts.InsertItems(0, 2), 3);
    EXPECT_EQ(FieldsOf(text.mFonts.ConstAt(0)), kNewRun);
    EXPECT_EQ(FieldsOf(text.mFonts.ConstAt(1)), kNewRun);
    EXPECT_EQ(FieldsOf(text.mFonts.ConstAt(2)), firstRun);
}

TEST(FontText, EachRunHoldsItsFont) {
    const RCPtr<LFont> font = MakeRC<LFont>();
    {
        LFontText text;
        text.mFonts.At(0).font = font;
        EXPECT_EQ(text.mFonts.InsertItems(0, 2), 3);
        const LFontText copy = text;
        // The local pointer, the run in text and its copy hold one reference each. The inserted
        // runs have no font and add none.
        EXPECT_EQ(font->GetReferenceCount(), 3);
    }
    EXPECT_EQ(font->GetReferenceCount(), 1);
}

TEST(SkinArrays, MessagesNameTheirElementClass) {
    RCPtrArray<LSkinIdentifier, 1, 0> array;
    RCPtr<LSkinIdentifier> removed;
    // The array is new and empty, so index 0 is already out of range.
    EXPECT_THAT([&] { array.RemoveItem(0, removed); },
                ThrowsMessage<std::out_of_range>(StrEq(
                    "Out of Range : Duvi::RCPtrArray<class Duvi::LSkinIdentifier,1,0>::RemoveItem"
                    R"( : Device\DuviFramework\Utilities\Storage\RCPtrArray : Line 175)")));
}

}  // namespace
}  // namespace Duvi
