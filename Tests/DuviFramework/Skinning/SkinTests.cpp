#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DuviFramework/Skinning/SkinGlobals.h"

namespace Duvi {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;

TEST(SkinGlobals, JoinedNamesHaveTheirFullText) {
    EXPECT_EQ(gSkinNames.appSkinExtension.dotted, L".appskin");
    EXPECT_EQ(gSkinNames.sharedImagesFolder, LR"(SharedComponents\Images)");
    EXPECT_EQ(gSkinNames.applicationDescriptorFile, L"Application.dsc");
    EXPECT_EQ(gSkinNames.partSeparator.length, 2u);
}

TEST(SkinGlobals, FontTextStartsWithOneRunWithoutAFont) {
    const LFontText& text = gSkinDefaults.fontText;
    EXPECT_TRUE(text.mText.IsEmpty());
    ASSERT_EQ(text.mFonts.GetCount(), 1u);
    EXPECT_EQ(text.mFonts.ConstAt(0).color, 0xFF000000);
    EXPECT_FALSE(text.mFonts.ConstAt(0).font);
}

TEST(FontText, EachRunHoldsItsFont) {
    const RCPtr<LFont> font = MakeRC<LFont>();
    {
        LFontText text;
        text.mFonts.At(0).font = font;
        EXPECT_EQ(text.mFonts.InsertItems(0, 2), 3);
        const LFontText copy = text;
        EXPECT_EQ(font->GetReferenceCount(), 3);
    }
    EXPECT_EQ(font->GetReferenceCount(), 1);
}

TEST(SkinArrays, MessagesNameTheirElementClass) {
    RCPtrArray<LSkinIdentifier, 1, 0> array;
    RCPtr<LSkinIdentifier> removed;
    EXPECT_THAT([&] { array.RemoveItem(0, removed); },
                ThrowsMessage<std::out_of_range>(StrEq(
                    "Out of Range : Duvi::RCPtrArray<class Duvi::LSkinIdentifier,1,0>::RemoveItem"
                    R"( : Device\DuviFramework\Utilities\Storage\RCPtrArray : Line 175)")));
}

}  // namespace
}  // namespace Duvi
