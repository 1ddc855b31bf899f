#include <algorithm>
#include <string>

#include "DuviFramework/Utilities/Storage/VariantFast.h"
#include "DuviFramework/Utilities/Storage/Variants/VariantText.h"

namespace Duvi {
namespace {

template <class T>
i32 CompareKeys(T a, T b) {
    return (a > b) - (a < b);
}

i32 CompareContents(const LVariantContents* a, const LVariantContents* b) {
    if (!a || !b)
        return CompareKeys(a != nullptr, b != nullptr);
    if (a->IsArray() != b->IsArray())
        return CompareKeys(a->IsArray(), b->IsArray());
    if (!a->IsArray())
        return a->GetValue()->Compare(*b->GetValue());

    const u32 count = a->GetCount();
    i32 order = CompareKeys(count, b->GetCount());
    for (u32 i = 0; order == 0 && i < count; ++i)
        order = CompareContents(a->GetElements()[i].Get(), b->GetElements()[i].Get());
    return order;
}

// A whole value whose contents hold the empty value is the empty value, as it is to ==. An element
// that holds it stays apart from a missing one, as it does to == and to GetAt.
const LVariantContents* GetComparedContents(const VariantFast& value) {
    const LVariantContents* const contents = value.GetContents().Get();
    if (contents && !contents->IsArray() && contents->GetValue()->GetType() == kVariantEmpty)
        return nullptr;
    return contents;
}

void AppendAscii(std::wstring& text, const std::string& ascii) {
    text.append(std::wstring(ascii.begin(), ascii.end()));
}

// Each value is widened by itself, so that one malformed string doesn't cut the whole text short.
void AppendWideText(std::wstring& text, const LVariantContents* contents, u32 level) {
    if (!contents || !contents->IsArray()) {
        const VariantEx& value = contents ? *contents->GetValue() : gDefaultVariantEx;
        text += value.GetWideString().GetView();
        return;
    }
    AppendAscii(text, Detail::FormatArrayHeading(contents->GetCount()));
    for (u32 index = 0; const LVariantContents::Ptr& element : contents->GetElements()) {
        AppendAscii(text, Detail::FormatElementLabel(index++, level));
        AppendWideText(text, element.Get(), level + 1);
    }
}

}  // namespace

bool VariantFast::operator==(const VariantFast& other) const {
    if (mContents == other.mContents)
        return true;
    const u32 type = GetType();
    return type == other.GetType() &&
           (type == kVariantEmpty || mContents->IsEqual(other.mContents.Get()));
}

i32 VariantFast::Compare(const VariantFast& other) const {
    return CompareContents(GetComparedContents(*this), GetComparedContents(other));
}

WideString VariantFast::ToStringIndented(u32 level) const {
    std::wstring text;
    AppendWideText(text, mContents.Get(), level);
    return WideString(text);
}

NarrowString VariantFast::ToNarrowStringIndented(i32 level) const {
    return IsArray() ? NarrowString(ToStringIndented(static_cast<u32>(std::max(level, 0))))
                     : GetValueObject().FormatValue();
}

}  // namespace Duvi
