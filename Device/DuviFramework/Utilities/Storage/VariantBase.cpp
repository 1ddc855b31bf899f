#include "DuviFramework/Utilities/Storage/VariantBase.h"

#include <algorithm>
#include <vector>

#include "DuviFramework/Utilities/Storage/Variants/VariantOrder.h"
#include "DuviFramework/Utilities/Storage/Variants/VariantWire.h"

namespace Duvi {
namespace {

using Detail::RawVariant;
using Detail::ToInteger;

constexpr i32 kNoSuchElement = -1;

bool IsWritable(const RawVariant& value) {
    return !value.IsReference() || !value.GetBytes().empty();
}

bool IsReadAsInteger(const RawVariant& value) {
    return !value.IsScalar() && value.type != kVariantArray;
}

}  // namespace

bool VariantBase::ElementReader::ReadNext(VariantBase& out) {
    const std::optional<ByteSpan> form = Detail::ElementWalker(mRest).NextForm();
    if (!form)
        return false;
    mRest = mRest.subspan(form->size());
    out.Store(Detail::ParseForm(*form).value);
    return true;
}

VariantBase& VariantBase::operator=(const VariantBase& other) {
    Assign(other);
    return *this;
}

void VariantBase::Clear() {
    if (mRaw.IsOwned())
        Free(mRaw.As<void*>());
    mRaw = {};
}

bool VariantBase::GetBool() const {
    return Detail::ToBool(mRaw);
}

i8 VariantBase::GetInt8() const {
    return ToInteger<i8>(mRaw);
}

i16 VariantBase::GetInt16() const {
    return ToInteger<i16>(mRaw);
}

i32 VariantBase::GetInt32() const {
    return ToInteger<i32>(mRaw);
}

i64 VariantBase::GetInt64() const {
    return ToInteger<i64>(mRaw);
}

u8 VariantBase::GetUInt8() const {
    return static_cast<u8>(GetInt8());
}

u16 VariantBase::GetUInt16() const {
    return ToInteger<u16>(mRaw);
}

u32 VariantBase::GetUInt32() const {
    return ToInteger<u32>(mRaw);
}

u64 VariantBase::GetUInt64() const {
    return ToInteger<u64>(mRaw);
}

float VariantBase::GetFloat() const {
    return IsReadAsInteger(mRaw) ? static_cast<float>(GetInt32()) : Detail::ToFloat(mRaw);
}

double VariantBase::GetDouble() const {
    return IsReadAsInteger(mRaw) ? static_cast<double>(GetInt64()) : Detail::ToDouble(mRaw);
}

const void* VariantBase::GetData(u32& size) const {
    const ByteSpan bytes = mRaw.GetBytes();
    size = static_cast<u32>(bytes.size());
    return bytes.data();
}

const void* VariantBase::GetValueBytes(u32& size) const {
    if (mRaw.type != kVariantOpaqueReference && mRaw.type != kVariantArray)
        return VariantBase::GetData(size);
    size = 0;
    return nullptr;
}

const char* VariantBase::GetString() const {
    return mRaw.type == kVariantString ? mRaw.GetText() : nullptr;
}

u32 VariantBase::SetString(const char* text) {
    if (!text)
        text = "";
    return Store(RawVariant::FromBlock(kVariantString, AsBytes(text, std::strlen(text) + 1)));
}

u32 VariantBase::SetBuffer(const void* data, u32 size) {
    if (data)
        return Store(RawVariant::FromBlock(kVariantBuffer, AsBytes(data, size)));
    std::ranges::fill(StoreBlock(kVariantBuffer, size), u8{0});
    return mRaw.type;
}

u32 VariantBase::SetArrayFromVariants(const IVariant* const* items, u32 count) {
    std::vector<VariantBase> copies(count);
    for (u32 i = 0; i < count; ++i)
        items[i]->CopyTo(copies[i]);
    return SetArray(copies.data(), count).GetType();
}

u32 VariantBase::GetCount() const {
    return Detail::CountElements(mRaw.GetElementBytes());
}

bool VariantBase::IsNegative() const {
    return Detail::IsNegative(mRaw);
}

u32 VariantBase::GetSerializedSize() const {
    return Detail::GetFormSize(mRaw.GetBytes().size());
}

i32 VariantBase::Serialize(void* buffer, u32 size) const {
    const u32 total = VariantBase::GetSerializedSize();
    if (!IsWritable(mRaw) || !Detail::CanHoldForm(buffer, size, total))
        return E_FAIL;
    Detail::FormWriter({static_cast<u8*>(buffer), total}).Write(mRaw);
    return static_cast<i32>(total);
}

i32 VariantBase::Deserialize(const void* data, u32 size) {
    const auto [status, value] = Detail::ParseForm(AsBytes(data, data ? size : 0));
    if (status == Detail::FormStatus::kBadHead)
        return E_FAIL;
    if (Detail::InspectElements(value.GetElementBytes()) == Detail::ArrayShape::kTooDeep) {
        Clear();
        return E_FAIL;
    }
    return Store(value) == value.type && status == Detail::FormStatus::kRead ? 0 : E_FAIL;
}

VariantBase& VariantBase::CopyTo(VariantBase& target) const {
    target.Assign(*this);
    return target;
}

VariantBase& VariantBase::SetArray(const VariantBase* const* items, u32 count) {
    u64 size = 0;
    for (const VariantBase* item : std::span(items, count)) {
        if (item == this) {
            Assign(VariantBase().SetArray(items, count));
            return *this;
        }
        size += Detail::GetFormSize(item->mRaw.GetBytes().size());
    }

    const std::span<u8> block = StoreBlock(kVariantArray, CheckedSize(size));
    if (block.empty())
        return *this;
    Detail::FormWriter writer(block);
    for (const VariantBase* item : std::span(items, count))
        writer.Write(IsWritable(item->mRaw) ? item->mRaw : RawVariant());
    return *this;
}

VariantBase& VariantBase::SetArray(const VariantBase* items, u32 count) {
    std::vector<const VariantBase*> pointers(count);
    for (u32 i = 0; i < count; ++i)
        pointers[i] = &items[i];
    return SetArray(pointers.data(), count);
}

i32 VariantBase::GetAt(u32 index, VariantBase& out) const {
    Detail::ElementWalker walker(mRaw.GetElementBytes());
    while (index > 0 && walker.NextForm())
        --index;
    const std::optional<RawVariant> element = walker.Next();
    out.Store(element.value_or(RawVariant()));
    return element ? 0 : kNoSuchElement;
}

bool VariantBase::operator==(const VariantBase& other) const {
    return Detail::AreEqual(mRaw, other.mRaw);
}

bool VariantBase::operator<(const VariantBase& other) const {
    return Detail::IsLessAsBase(mRaw, other.mRaw);
}

i32 VariantBase::Compare(const VariantBase& other) const {
    return Detail::CompareByLess(*this, other);
}

void* VariantBase::Allocate(u32 size) {
    return ::operator new(size);
}

void VariantBase::Free(void* block) {
    ::operator delete(block);
}

u32 VariantBase::Store(const RawVariant& value) {
    if (&value == &mRaw)
        return mRaw.type;
    if (!value.IsOwned()) {
        Clear();
        mRaw = value;
        return mRaw.type;
    }

    // Allocate may itself give up the old block, so own bytes have to wait elsewhere.
    ByteSpan bytes = value.GetBytes();
    std::vector<u8> rescued;
    if (Holds(bytes)) {
        rescued.assign(bytes.begin(), bytes.end());
        bytes = rescued;
    }
    const std::span<u8> block = StoreBlock(value.type, static_cast<u32>(bytes.size()));
    std::copy_n(bytes.data(), block.size(), block.data());
    return mRaw.type;
}

std::span<u8> VariantBase::StoreBlock(u32 type, u32 size) {
    Clear();
    const bool isEmptyArray = type == kVariantArray && size == 0;
    u8* const block = isEmptyArray ? nullptr : static_cast<u8*>(Allocate(size));
    if (!block && size > 0)
        return {};
    mRaw = RawVariant::FromBlock(type, {block, size});
    return {block, size};
}

bool VariantBase::Holds(ByteSpan bytes) const {
    // An address below the own bytes wraps to an offset beyond them.
    const ByteSpan own = mRaw.GetBytes();
    return reinterpret_cast<std::uintptr_t>(bytes.data()) -
               reinterpret_cast<std::uintptr_t>(own.data()) <
           own.size();
}

}  // namespace Duvi
