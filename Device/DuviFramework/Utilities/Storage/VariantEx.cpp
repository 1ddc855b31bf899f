/*
 * Turns strings into numbers, values into text and ranges of items into arrays. A block lies in a
 * counted buffer: mBuffer keeps the bytes alive while mRaw describes the value and points into
 * them, so whatever replaces one must replace the other. VariantBase's storing code reaches that
 * buffer through Allocate and Free, while Copy takes over the pointer itself. The conversions
 * parse a string's text and mostly leave other types to VariantBase.
 */
#include "DuviFramework/Utilities/Storage/VariantEx.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "DuviFramework/ObjectBase/Exception.h"
#include "DuviFramework/Utilities/Storage/Variants/VariantOrder.h"
#include "DuviFramework/Utilities/Storage/Variants/VariantText.h"
#include "DuviFramework/Utilities/Storage/Variants/VariantWire.h"

namespace Duvi {
namespace {

// Not the C library's comparison, which follows the host's locale.
bool ReadsTrue(std::string_view text) {
    const auto toLower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return std::ranges::equal(text, std::string_view("true"), {}, toLower);
}

NarrowString Format(const Detail::RawVariant& value, u32 level) {
    std::string text;
    Detail::AppendText(text, value, level);
    return NarrowString(text);
}

// Holds only pointers until SetArray packs the items, so these must stay in place until then. The
// array is finished in a temporary before `target` is touched, so `target` may be one of the
// items.
template <class T>
IVariant& SetArrayFromRange(ConstIterator<T> item, ConstIterator<T> end, IVariant& target) {
    std::vector<const VariantBase*> pointers;
    pointers.reserve(item.container->GetCount());
    for (; item.position != end.position; ++item)
        pointers.push_back(&*item);
    target.Assign(VariantBase().SetArray(pointers.data(), CheckedCount(pointers.size())));
    return target;
}

}  // namespace

// VariantBase starts out empty instead of being copied. Its copy constructor calls Store, and
// while the base is being built the virtual Allocate is still VariantBase's own, so a block would
// not land in a counted buffer.
VariantEx::VariantEx(const VariantEx& other)
    : IVariant(), IVariantT<VariantBase>(), IVariantT<VariantEx>(), VariantBase(), IStringable() {
    Copy(other);
}

VariantEx& VariantEx::operator=(const VariantEx& other) {
    return CopyVariantEx(other, *this);
}

// Afterwards both variants describe the same bytes. Assigning the pointer lets go of the old
// buffer, so no Free is needed, and copying a variant onto itself changes nothing.
void VariantEx::Copy(const VariantEx& other) {
    mBuffer = other.mBuffer;
    mRaw = other.mRaw;
}

// A string isn't parsed as a number here: "TRUE" gives true, but "1" gives false.
bool VariantEx::GetBool() const {
    return IsString() ? ReadsTrue(mRaw.GetText()) : VariantBase::GetBool();
}

// The text is parsed to 32 bits and then cut to 8, so "300" gives 44 (300 - 256), not the limit
// 127.
i8 VariantEx::GetInt8() const {
    return IsString() ? static_cast<i8>(Detail::ParseInt32(mRaw)) : VariantBase::GetInt8();
}

i16 VariantEx::GetInt16() const {
    return static_cast<i16>(Detail::ParseInt32(mRaw));
}

i32 VariantEx::GetInt32() const {
    return Detail::ParseInt32(mRaw);
}

i64 VariantEx::GetInt64() const {
    return Detail::ParseInt64(mRaw);
}

u16 VariantEx::GetUInt16() const {
    return IsString() ? static_cast<u16>(Detail::ParseInt32(mRaw)) : VariantBase::GetUInt16();
}

// Goes by way of 64 bits, so "4000000000" comes through whole. A 32-bit parse would stop at
// 2147483647.
u32 VariantEx::GetUInt32() const {
    return IsString() ? static_cast<u32>(GetInt64()) : VariantBase::GetUInt32();
}

u64 VariantEx::GetUInt64() const {
    return IsString() ? static_cast<u64>(Detail::ParseInt64(mRaw)) : VariantBase::GetUInt64();
}

float VariantEx::GetFloat() const {
    return IsString() ? static_cast<float>(Detail::ParseDouble(mRaw)) : VariantBase::GetFloat();
}

double VariantEx::GetDouble() const {
    return IsString() ? Detail::ParseDouble(mRaw) : VariantBase::GetDouble();
}

// Returns the variant's own pointer by reference. A caller that needs the bytes beyond the next
// change of this variant must copy the pointer.
const ConstRCPtr<LIBuffer>& VariantEx::GetBuffer() const {
    if (mRaw.type != kVariantBuffer && !IsString()) {
        Exception<std::runtime_error>::Throw(
            {"Duvi::VariantEx::GetBuffer", "Utilities\\Storage\\VariantEx", 483});
    }
    return mBuffer;
}

u32 VariantEx::SetBuffer(const ConstRCPtr<LIBuffer>& buffer) {
    return Store(buffer ? Detail::RawVariant::FromBlock(kVariantBuffer, buffer->GetBytes())
                        : Detail::RawVariant());
}

u32 VariantEx::ResizeBuffer(u32 size) {
    if (mRaw.type == kVariantBuffer) {
        mBuffer = mBuffer->CreateSubBuffer(size, 0);
        // mRaw still points into the old buffer, which is gone by now if no copy holds it, so it
        // has to be taken afresh from the new one.
        mRaw = Detail::RawVariant::FromBlock(kVariantBuffer, mBuffer->GetBytes());
    }
    return mRaw.type;
}

i32 VariantEx::SerializeToBuffer(ConstRCPtr<LIBuffer>& buffer, u32 offset) const {
    return Detail::SerializeToBuffer(*this, buffer, offset);
}

NarrowString VariantEx::FormatValue() const {
    if (IsArray())
        return ToStringIndented(0);
    return IsString() ? NarrowString(mBuffer) : Format(mRaw, 0);
}

NarrowString VariantEx::ToStringIndented(u32 level) const {
    return Format(mRaw, level);
}

// The level matters to an array alone; any other value comes out as FormatValue gives it.
NarrowString VariantEx::GetText(u32 level) const {
    return IsArray() ? ToStringIndented(level) : FormatValue();
}

WideString VariantEx::ToXML() const {
    return Detail::EscapeXML(GetWideString());
}

VariantEx& VariantEx::SetArray(const VariantEx* const* items, u32 count) {
    const std::vector<const VariantBase*> pointers(items, items + count);
    VariantBase::SetArray(pointers.data(), count);
    return *this;
}

// The pointers are gathered one by one because a VariantEx is larger than a VariantBase: stepping
// through the items as an array of the base would miss their starts.
VariantEx& VariantEx::SetArray(const VariantEx* items, u32 count) {
    std::vector<const VariantBase*> pointers(count);
    for (u32 i = 0; i < count; ++i)
        pointers[i] = &items[i];
    VariantBase::SetArray(pointers.data(), count);
    return *this;
}

i32 VariantEx::GetArray(const VariantEx& source, IArray<VariantEx>& out) {
    const VariantEx array(source);  // The source may be one of the items of `out`.
    out.SetCount(array.GetCount());
    ElementReader reader(array);
    for (VariantEx& item : out) {
        if (!reader.ReadNext(item))
            break;
    }
    return 0;
}

bool VariantEx::operator==(const VariantEx& other) const {
    return VariantBase::operator==(other);
}

// An Int32 of 5 and the string "5" differ in type and both read as 5.0, so neither is less than
// the other.
bool VariantEx::operator<(const VariantEx& other) const {
    return Detail::IsLessAsEx(mRaw, other.mRaw);
}

i32 VariantEx::Compare(const VariantEx& other) const {
    return Detail::CompareByLess(*this, other);
}

// The new buffer has no other holder yet, which is what lets the caller fill it through the
// returned pointer.
void* VariantEx::Allocate(u32 size) {
    mBuffer = CreateBuffer(size, 0, true);
    return mBuffer.GetWritable()->GetData();
}

// Ignores its argument and drops whatever mBuffer holds, so an old block must be freed before the
// next Allocate, or the new one would go instead. The bytes live on while a copy shares them.
void VariantEx::Free(void*) {
    mBuffer = nullptr;
}

VariantEx& CopyVariantEx(const VariantEx& source, VariantEx& target) {
    target.Copy(source);
    return target;
}

IVariant& SetArrayFromItems(const IConstIterable<VariantEx>& items, IVariant& target) {
    return SetArrayFromRange(items.ConstBegin(), items.ConstEnd(), target);
}

IVariant& SetArrayFromItems(const IConstIterable<VariantBase>& items, IVariant& target) {
    return SetArrayFromRange(items.ConstBegin(), items.ConstEnd(), target);
}

IVariant& SetArrayFromItems(ConstIterator<VariantBase> begin, ConstIterator<VariantBase> end,
                            IVariant& target) {
    return SetArrayFromRange(begin, end, target);
}

}  // namespace Duvi
