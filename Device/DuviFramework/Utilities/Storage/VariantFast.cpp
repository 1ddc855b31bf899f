/*
 * Keeps a value as one pointer to shared contents, null for the empty value. The setters here
 * build new contents and then swap the pointer, so other holders of the old contents notice
 * nothing. Single values are read through GetValueObject, which stands in an empty VariantEx for
 * an array, so code that must tell the two apart asks IsArray first. On the way out, to the wire
 * or to another variant class, a single value passes through GetPlainValue and an array through
 * its contents' WriteElements.
 */
#include "DuviFramework/Utilities/Storage/VariantFast.h"

#include "DuviFramework/ObjectBase/Exception.h"
#include "DuviFramework/Utilities/Storage/Variants/VariantWire.h"

namespace Duvi {

using Detail::RawVariant;

// Takes the pointer as it is, even when the contents hold the empty value; ShareVariant also drops
// such contents.
VariantFast& VariantFast::operator=(const VariantFast& other) {
    mContents = other.mContents;
    return *this;
}

// The array test must come first: GetValueObject shows an array as empty, and its contents would
// then be dropped below. Until this has run, IsEmpty is still false for contents that hold the
// empty value.
u32 VariantFast::GetType() const {
    if (IsArray())
        return kVariantArray;
    const u32 type = GetValueObject().GetType();
    if (type == kVariantEmpty && mContents)
        mContents = nullptr;
    return type;
}

// The reference points into the contents, or to the shared default, so it is good only while
// somebody holds those contents.
const VariantEx& VariantFast::GetValueObject() const {
    const VariantEx* const value = mContents ? mContents->GetValue().Get() : nullptr;
    return value ? *value : gDefaultVariantEx;
}

const ConstRCPtr<LIBuffer>& VariantFast::GetBuffer() const {
    // Numbers get past this test, as do contents that hold the empty value; for them
    // VariantEx::GetBuffer throws.
    if (IsEmpty() || IsArray()) {
        Exception<std::runtime_error>::Throw(
            {"Duvi::VariantFast::GetBuffer", "Utilities\\Storage\\VariantFast", 186});
    }
    return GetValueObject().GetBuffer();
}

// The text is copied into `value` before the old contents go, so it may be this variant's own
// GetString. The new contents then share that copy's buffer.
u32 VariantFast::SetString(const char* text) {
    VariantEx value;
    value.SetString(text);
    return AssignVariantEx(value);
}

u32 VariantFast::SetBuffer(const void* data, u32 size) {
    VariantEx value;
    value.SetBuffer(data, size);
    return AssignVariantEx(value);
}

u32 VariantFast::SetBuffer(const ConstRCPtr<LIBuffer>& buffer) {
    VariantEx value;
    value.SetBuffer(buffer);
    return AssignVariantEx(value);
}

// The order of the casts matters: a VariantEx is also a VariantBase, and taken as one its bytes
// would be copied instead of shared. A class that is none of the three is first turned into a
// VariantBase.
u32 VariantFast::Assign(const IVariant& source) {
    if (const auto* fast = dynamic_cast<const VariantFast*>(&source))
        return ShareVariant(*fast, *this).GetType();
    if (const auto* ex = dynamic_cast<const VariantEx*>(&source))
        return AssignVariantEx(*ex);
    if (const auto* base = dynamic_cast<const VariantBase*>(&source))
        return Assign(*base);
    VariantBase copy;
    return Assign(source.CopyTo(copy));
}

// An array has to go by its raw bytes, because SetScalarValue returns null for one and the call on
// its result would fail.
u32 VariantFast::AssignVariantEx(const VariantEx& source) {
    if (source.IsEmpty() || source.IsArray())
        return Store(source.GetRaw());
    return SetScalarValue(source)->GetType();
}

// The result tells only whether `source` is an array. An index past its end still returns 0 and
// leaves `out` empty.
i32 VariantFast::AssignElementOf(const VariantBase& source, u32 index, VariantFast& out) {
    const i32 result = source.IsArray() ? 0 : E_INVALIDARG;
    VariantBase element;
    source.GetAt(index, element);
    out.Assign(element);
    return result;
}

bool VariantFast::IsNegative() const {
    // A UInt64 is ruled out by type, since its upper half doesn't fit the signed 64 bits that
    // GetInt64 returns.
    return IsScalar() && GetType() != kVariantUInt64 && GetInt64() < 0;
}

// Must agree to the byte with what Serialize writes, as the writer there gets a span of exactly
// this size. Both therefore measure and write the same GetPlainValue.
u32 VariantFast::GetSerializedSize() const {
    return Detail::GetFormSize(IsArray() ? mContents->GetElementsSize()
                                         : GetPlainValue().GetBytes().size());
}

i32 VariantFast::Serialize(void* buffer, u32 size) const {
    const u32 total = VariantFast::GetSerializedSize();
    if (!Detail::CanHoldForm(buffer, size, total))
        return E_FAIL;
    Detail::FormWriter writer({static_cast<u8*>(buffer), total});
    if (IsArray())
        writer.WriteArray([&] { mContents->WriteElements(writer); });
    else
        writer.Write(GetPlainValue());
    return static_cast<i32>(total);
}

i32 VariantFast::SerializeToBuffer(ConstRCPtr<LIBuffer>& buffer, u32 offset) const {
    return Detail::SerializeToBuffer(*this, buffer, offset);
}

i32 VariantFast::Deserialize(const void* data, u32 size) {
    const auto [status, value] = Detail::ParseForm(AsBytes(data, data ? size : 0));
    if (value.type != kVariantArray) {
        // Stored before the status is looked at, so a failed parse also replaces the old value,
        // with whatever ParseForm could give.
        Store(value);
        return status == Detail::FormStatus::kRead ? 0 : E_FAIL;
    }
    const Detail::ArrayShape shape = Detail::InspectElements(value.GetBytes());
    if (shape == Detail::ArrayShape::kTooDeep) {
        Clear();
        return E_FAIL;
    }
    SetContents(
        LVariantContents::CreatePacked(value.GetBytes(), shape == Detail::ArrayShape::kCanonical));
    return 0;
}

// The block comes from the target's own Allocate, so a VariantEx ends up with a counted buffer. An
// array without elements has nothing to write, but StoreBlock has already made the target an
// array.
VariantBase& VariantFast::CopyTo(VariantBase& target) const {
    if (!IsArray()) {
        target.Store(GetPlainValue());
        return target;
    }
    const std::span<u8> block =
        target.StoreBlock(kVariantArray, CheckedSize(mContents->GetElementsSize()));
    if (!block.empty()) {
        Detail::FormWriter writer(block);
        mContents->WriteElements(writer);
    }
    return target;
}

VariantEx& VariantFast::CopyTo(VariantEx& target) const {
    CopyTo(static_cast<VariantBase&>(target));
    return target;
}

void VariantFast::FlattenElements(const ConstRCPtr<LVariantContents>& contents,
                                  Array<VariantEx>& out) {
    out.RemoveAll();
    if (!contents)
        return;
    // Contents that are no array are viewed as a span of one, so a single value takes the same
    // loop as an array's elements.
    const std::span<const Element> elements =
        contents->IsArray() ? contents->GetElements() : std::span(&contents, 1);
    out.SetCount(static_cast<u32>(elements.size()));
    VariantFast element;
    for (u32 i = 0; i < elements.size(); ++i) {
        element.SetContents(elements[i]);
        // A nested array has no VariantEx to share and is written out as bytes, while a single
        // value shares its buffer through the assignment.
        if (element.IsArray())
            element.CopyTo(out.At(i));
        else
            out.At(i) = element.GetValueObject();
    }
}

const VariantFast::ContentsPtr& VariantFast::SetContents(
    const ConstRCPtr<LVariantContents>& contents) {
    return mContents = contents;
}

const VariantFast::ContentsPtr& VariantFast::SetNewArray(u32 count) {
    return SetContents(LVariantContents::CreateArray(count));
}

ConstRCPtr<LVariantEx> VariantFast::SetScalarValue(const VariantEx& value) {
    SetContents(LVariantContents::CreateFromValue(value));
    return mContents ? mContents->GetValue() : nullptr;
}

u32 VariantFast::Store(const RawVariant& value) {
    const u32 type = value.type;  // The value may lie in the contents that are about to go.
    SetContents(LVariantContents::CreateFromRaw(value));
    return type;
}

// The result may point into the contents, so it must be used before mContents changes. A Bool is
// rebuilt from its truth value, so it leaves in one form however it was stored.
RawVariant VariantFast::GetPlainValue() const {
    const RawVariant& value = GetValueObject().GetRaw();
    if (value.type == kVariantBool)
        return RawVariant::FromScalar(kVariantBool, Detail::ToBool(value));
    return value.IsReference() ? RawVariant() : value;
}

// The first test also returns before `levelsAround + 1` further down could wrap round to 0. That 1
// counts `value` itself, as its elements lie one array deeper than it does.
bool IsTooDeep(const IVariant& value, u32 levelsAround) {
    if (levelsAround > kMaxVariantDepth)
        return true;
    if (const auto* fast = dynamic_cast<const VariantFast*>(&value))
        return LVariantContents::IsTooDeep(fast->GetContents().Get(), levelsAround);
    if (!value.IsArray())
        return false;

    // Any other class gives its elements in wire form once it is a VariantBase.
    VariantBase copy;
    const IVariant& base = dynamic_cast<const VariantBase*>(&value) ? value : value.CopyTo(copy);
    u32 size = 0;
    const void* const elements = base.GetData(size);
    return Detail::InspectElements(AsBytes(elements, size), levelsAround + 1) ==
           Detail::ArrayShape::kTooDeep;
}

VariantFast& ShareVariant(const VariantFast& source, VariantFast& target) {
    target = source;
    // Called for its side effect: it drops contents that hold the empty value, so that IsEmpty is
    // true for `target` from here on.
    target.GetType();
    return target;
}

}  // namespace Duvi
