#include <algorithm>
#include <vector>

#include "DuviFramework/Utilities/Storage/VariantFast.h"

namespace Duvi {
namespace {

using Element = LVariantContents::Ptr;

constexpr i32 kNoElementThere = 1;
constexpr i32 kNothingAppended = 1;

// The element that each class of item gives.
Element ToElement(const VariantFast& item) {
    return item.GetContents();
}

Element ToElement(const VariantBase& item) {
    return LVariantContents::CreateFromRaw(item.GetRaw());
}

Element ToElement(const IVariant& item) {
    return VariantFast(item).GetContents();
}

Element ToElement(const VariantEx& item) {
    VariantFast value;
    value.AssignVariantEx(item);
    return value.GetContents();
}

template <class T>
Element ToElement(const T* item) {
    return ToElement(*item);
}

template <class T>
std::vector<Element> ToElements(const T* items, u32 count) {
    std::vector<Element> elements(count);
    for (u32 i = 0; i < count; ++i)
        elements[i] = ToElement(items[i]);
    return elements;
}

std::vector<Element> ToElements(const VariantFast::Range& items) {
    std::vector<Element> elements;
    for (auto item = items.begin; item.position != items.end.position; ++item)
        elements.push_back(ToElement(*item));
    return elements;
}

// The array is whole before anybody holds it, so an item may be the variant that is going to.
template <class GetElement>
Element BuildArray(u32 count, GetElement getElement) {
    Element array = LVariantContents::CreateArray(count);
    Element* const slots = array.GetWritable()->GetWritableElements()->GetData();
    for (u32 i = 0; i < count; ++i)
        slots[i] = getElement(i);
    return array;
}

}  // namespace

i32 VariantFast::GetAt(u32 index, VariantFast& out) const {
    if (index >= GetCount()) {
        out.Clear();
        return E_INVALIDARG;
    }
    return out.SetContents(mContents->GetElements()[index]) ? 0 : E_INVALIDARG;
}

VariantFast VariantFast::GetAt(u32 index) const {
    VariantFast element;
    GetAt(index, element);
    return element;
}

i32 VariantFast::GetArray(IArray<VariantFast>& out, u32 first, i32 count) const {
    const VariantFast array(*this);  // This may be one of the items of `out`.
    if (first >= array.GetCount()) {
        out.RemoveAll();
        return kNoElementThere;
    }
    const u32 rest = array.GetCount() - first;
    out.SetCount(count < 0 ? rest : std::min(rest, static_cast<u32>(count)));
    for (VariantFast& item : out)
        array.GetAt(first++, item);
    return 0;
}

VariantFast& VariantFast::SetArray(const VariantFast* const* items, u32 count) {
    SetContents(BuildArray(count, [&](u32 i) { return ToElement(items[i]); }));
    return *this;
}

VariantFast& VariantFast::SetArray(const VariantFast* items, u32 count) {
    SetContents(BuildArray(count, [&](u32 i) { return ToElement(items[i]); }));
    return *this;
}

VariantFast& VariantFast::SetArray(const IConstIterable<const VariantFast*>& items) {
    SetContents(BuildArray(items.GetCount(), [&](u32 i) { return ToElement(items.ConstAt(i)); }));
    return *this;
}

VariantFast& VariantFast::SetArray(const IConstIterable<const VariantEx*>& items) {
    SetContents(BuildArray(items.GetCount(), [&](u32 i) {
        return LVariantContents::CreateFromValue(*items.ConstAt(i));
    }));
    return *this;
}

VariantFast& VariantFast::SetArray(const Range& items) {
    const std::vector<Element> elements = ToElements(items);
    SetContents(BuildArray(CheckedCount(elements.size()), [&](u32 i) { return elements[i]; }));
    return *this;
}

u32 VariantFast::SetArrayFromVariants(const IVariant* const* items, u32 count) {
    return PutElements(0, ToElements(items, count)).GetType();
}

VariantFast& VariantFast::SetArray(const VariantBase* const* items, u32 count) {
    return PutElements(0, ToElements(items, count));
}

VariantFast& VariantFast::SetArray(const VariantBase* items, u32 count) {
    return PutElements(0, ToElements(items, count));
}

VariantFast& VariantFast::SetArray(const VariantEx* const* items, u32 count) {
    return PutElements(0, ToElements(items, count));
}

VariantFast& VariantFast::SetArray(const VariantEx* items, u32 count) {
    return PutElements(0, ToElements(items, count));
}

i32 VariantFast::SetAt(u32 index, const VariantFast& value) {
    const Element element = ToElement(value);
    PutElements(index, {&element, 1});
    return 0;
}

i32 VariantFast::AppendItem(const VariantFast& item) {
    const Element element = ToElement(item);
    return AppendElements({&element, 1});
}

i32 VariantFast::AppendItems(const Range& items) {
    return AppendElements(ToElements(items));
}

VariantFast& VariantFast::PutElements(u32 first, std::span<const Element> elements) {
    if (elements.empty())
        return *this;
    const u32 count = std::max(GetCount(), CheckedCount(u64{first} + elements.size()));
    if (!IsArray() || !mContents.GetWritable()->GetWritableElements()) {
        // The elements themselves never change, so the other holders can go on sharing them.
        const auto old = mContents ? mContents->GetElements() : std::span<const Element>();
        SetContents(BuildArray(count, [old](u32 i) { return i < old.size() ? old[i] : nullptr; }));
    }
    LVariantContents::ElementArray& array = *mContents.GetWritable()->GetWritableElements();
    array.SetCount(count);
    std::ranges::copy(elements, array.begin() + first);
    return *this;
}

i32 VariantFast::AppendElements(std::span<const Element> elements) {
    if (GetType() == kVariantEmpty)
        SetNewArray(0);
    if (!IsArray())
        return E_INVALIDARG;
    if (elements.empty())
        return kNothingAppended;
    return static_cast<i32>(PutElements(GetCount(), elements).GetCount() - 1);
}

i32 CopyVariantElements(const VariantFast& source, IArray<VariantFast>& out) {
    source.GetArray(out, 0, -1);
    for (const VariantFast& item : out)
        item.GetType();
    return 0;
}

}  // namespace Duvi
