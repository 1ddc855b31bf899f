/*
 * Turns values into readable text and escapes text for XML. AppendText writes a leaf on the spot,
 * and for an array writes a heading and then a labelled line for each element, calling itself one
 * level deeper for nested arrays.
 */
#include "DuviFramework/Utilities/Storage/Variants/VariantText.h"

#include "DuviFramework/Utilities/Storage/Variants/VariantWire.h"

namespace Duvi::Detail {
namespace {

constexpr std::size_t kIndentWidth = 2;

NarrowString FormatLeaf(const RawVariant& value) {
    switch (value.type) {
        case kVariantEmpty:
            return "<empty>";
        case kVariantBool:
            return ToBool(value) ? "true" : "false";
        case kVariantInt8:
        case kVariantUInt8:
        case kVariantInt16:
        case kVariantUInt16:
        case kVariantInt32:
        case kVariantUInt32:
            // The hex part is padded to two digits per byte of the type, so an 8-bit 10 reads "10
            // (0x0A)".
            return NarrowString::Format("%lld (0x%0*X)", ToInteger<i64>(value),
                                        2 * kScalarWidths[value.type], ToInteger<u32>(value));
        case kVariantFloat:
        case kVariantDouble:
            return NarrowString::FromNumber(ToDouble(value));
        case kVariantInt64:
            return NarrowString::Format("%lld (0x%016llX)", value.As<i64>(), value.bits);
        case kVariantUInt64:
        case kVariantReference:
        case kVariantOpaqueReference:
        case kVariantBuffer:
            // For a buffer this shows the bits field, not the contents.
            return NarrowString::Format("%llX", value.bits);
        case kVariantString:
            return value.GetText();
        default:
            return {};
    }
}

// An empty result means that the character can stay as it is.
std::wstring_view GetEntity(wchar_t unit) {
    switch (unit) {
        case L'"':
            return L"&quot;";
        case L'&':
            return L"&amp;";
        case L'\'':
            return L"&apos;";
        case L'<':
            return L"&lt;";
        case L'>':
            return L"&gt;";
        default:
            return {};
    }
}

}  // namespace

void AppendText(std::string& text, const RawVariant& value, u32 level) {
    if (value.type != kVariantArray) {
        text += FormatLeaf(value).GetView();
        return;
    }
    text += FormatArrayHeading(CountElements(value.GetBytes()));
    ElementWalker walker(value.GetBytes());
    // This walk ends where the one in CountElements does, so the labels match the count in the
    // heading. An element that fails to parse reads as empty but still takes its line.
    for (u32 index = 0; const std::optional<RawVariant> element = walker.Next(); ++index) {
        text += FormatElementLabel(index, level);
        AppendText(text, *element, level + 1);
    }
}

std::string FormatArrayHeading(u32 count) {
    return count == 0 ? "<empty array>" : "array(" + std::to_string(count) + "):";
}

std::string FormatElementLabel(u32 index, u32 level) {
    // Level 0 indents by 2 spaces and level 2 by 6. The sum is made in 64 bits, so the highest
    // level can't wrap to 0 before CheckedSize sees it.
    const std::string indent(CheckedSize((u64{level} + 1) * kIndentWidth), ' ');
    return '\n' + indent + '[' + std::to_string(index) + "] ";
}

WideString EscapeXML(const WideString& text) {
    std::wstring escaped;
    // One pass over the source, so the ampersand that starts an inserted entity isn't escaped
    // again.
    for (const wchar_t unit : text.GetView()) {
        if (const std::wstring_view entity = GetEntity(unit); entity.empty())
            escaped += unit;
        else
            escaped += entity;
    }
    return WideString(escaped);
}

}  // namespace Duvi::Detail
