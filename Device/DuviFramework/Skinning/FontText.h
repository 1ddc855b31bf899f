#pragma once

#include <array>

#include "DuviFramework/Skinning/SkinClasses.h"
#include "DuviFramework/Utilities/Storage/Array.h"
#include "DuviFramework/Utilities/Storage/StringT.h"

namespace Duvi {

/// A text and the fonts of its runs. It is a plain value, and isn't counted.
class LFontText {
public:
    static constexpr u32 kOpaqueBlack = 0xFF000000;

    /// How one run of the text is drawn.
    struct FontAtIndex {
        u32 index = 0;
        u32 style = 0;
        u32 color = kOpaqueBlack;
        ConstRCPtr<LFont> font;
        std::array<u32, 4> bounds{};
    };

    /// An empty text with one run, which has no font.
    LFontText() { mFonts.AppendItem({}); }

    WideString mText;
    Array<FontAtIndex> mFonts;
    std::array<u32, 4> mBounds{};
};

}  // namespace Duvi
