#pragma once

#include <span>

#include "DuviFramework/Utilities/Storage/Array.h"
#include "DuviFramework/Utilities/Storage/VariantEx.h"
#include "DuviFramework/Utilities/Storage/Variants/VariantContents.h"

namespace Duvi {

/// A variant that is one counted pointer. Copies and elements share contents, which never change
/// while they are shared, so the holders may live on different threads. Any element is reached in
/// constant time, and converting or serialising an array that came as bytes only copies those.
///
/// Contents belong to the module that made them. Never leave them in a variant of a module that may
/// outlive it: hand the value over as a VariantBase.
class VariantFast : public virtual IVariantT<VariantFast> {
public:
    using ContentsPtr = LVariantContents::AtomicPtr;

    struct Range {
        ConstIterator<VariantFast> begin;
        ConstIterator<VariantFast> end;
    };

    VariantFast() = default;
    VariantFast(const VariantFast& other) : IVariant(), IVariantT(), mContents(other.mContents) {}
    explicit VariantFast(i32 value) { VariantFast::SetInt32(value); }
    explicit VariantFast(const IVariant& source) { VariantFast::Assign(source); }
    explicit VariantFast(const VariantBase& source) { VariantFast::Assign(source); }
    VariantFast(const VariantFast* items, u32 count) { VariantFast::SetArray(items, count); }
    VariantFast& operator=(const VariantFast& other);

    /// An array takes a line for each element.
    virtual WideString ToString() const { return ToStringIndented(0); }

    /// Serialize, at `offset` of a buffer that is made or grown as needed. A buffer that others
    /// hold is copied first: only `buffer` shows what was written.
    virtual i32 SerializeToBuffer(ConstRCPtr<LIBuffer>& buffer, u32 offset) const;

    /// Makes `out` up to `count` elements from `first` on, or all the rest when `count` is
    /// negative. Returns 0, or 1 with `out` emptied when there is no element `first`.
    virtual i32 GetArray(IArray<VariantFast>& out, u32 first, i32 count) const;

    void Clear() override { mContents = nullptr; }

    /// Drops contents that hold the empty value, which only SetScalarValue and SetContents can
    /// give.
    u32 GetType() const override;
    bool IsEmpty() const override { return !mContents; }
    bool IsArray() const override { return mContents && mContents->IsArray(); }

    /// These read as a VariantEx does. To them an array is the empty value.
    bool GetBool() const override { return GetValueObject().GetBool(); }
    i8 GetInt8() const override { return GetValueObject().GetInt8(); }
    i16 GetInt16() const override { return GetValueObject().GetInt16(); }
    i32 GetInt32() const override { return GetValueObject().GetInt32(); }
    i64 GetInt64() const override { return GetValueObject().GetInt64(); }
    u8 GetUInt8() const override { return GetValueObject().GetUInt8(); }
    u16 GetUInt16() const override { return GetValueObject().GetUInt16(); }
    u32 GetUInt32() const override { return GetValueObject().GetUInt32(); }
    u64 GetUInt64() const override { return GetValueObject().GetUInt64(); }
    float GetFloat() const override { return GetValueObject().GetFloat(); }
    double GetDouble() const override { return GetValueObject().GetDouble(); }
    const void* GetData(u32& size) const override { return GetValueObject().GetData(size); }
    const char* GetString() const override { return GetValueObject().GetString(); }
    const VariantEx& GetValueObject() const;

    /// The bytes of a buffer or a string. Throws a runtime error for any other value.
    const ConstRCPtr<LIBuffer>& GetBuffer() const;

    u32 SetString(const char* text) override;
    u32 SetString(const NarrowString& text) { return SetString(text.GetText()); }
    u32 SetDouble(double value) override { return StoreScalar(kVariantDouble, value); }
    u32 SetFloat(float value) override { return StoreScalar(kVariantFloat, value); }
    u32 SetUInt64(u64 value) override { return StoreScalar(kVariantUInt64, value); }
    u32 SetUInt32(u32 value) override { return StoreScalar(kVariantUInt32, value); }
    u32 SetUInt16(u16 value) override { return StoreScalar(kVariantUInt16, value); }
    u32 SetUInt8(u8 value) override { return StoreScalar(kVariantUInt8, value); }
    u32 SetInt64(i64 value) override { return StoreScalar(kVariantInt64, value); }
    u32 SetInt32(i32 value) override { return StoreScalar(kVariantInt32, value); }
    u32 SetInt16(i16 value) override { return StoreScalar(kVariantInt16, value); }
    u32 SetInt8(i8 value) override { return StoreScalar(kVariantInt8, value); }
    u32 SetBool(bool value) override { return StoreScalar(kVariantBool, value); }
    u32 SetBuffer(const void* data, u32 size) override;

    /// Keeps a copy. A null buffer gives the empty value.
    u32 SetBuffer(const ConstRCPtr<LIBuffer>& buffer);

    u32 Assign(const VariantBase& source) override { return Store(source.GetRaw()); }

    /// Shares a VariantFast's contents, or the buffer of a VariantEx that isn't an array.
    u32 Assign(const IVariant& source) override;
    u32 AssignVariantEx(const VariantEx& source);

    /// Gives `out` an element of `source`, or empties it. Returns 0, or E_INVALIDARG when `source`
    /// isn't an array.
    static i32 AssignElementOf(const VariantBase& source, u32 index, VariantFast& out);

    /// Rounds first, so -0.4 isn't negative.
    bool IsNegative() const override;

    u32 GetSerializedSize() const override;
    i32 Serialize(void* buffer, u32 size) const override;

    /// A failure empties the value, except that a reference leaves its bytes as a buffer.
    i32 Deserialize(const void* data, u32 size) override;

    /// A reference becomes the empty value, here as on the wire.
    VariantBase& CopyTo(VariantBase& target) const override;
    VariantEx& CopyTo(VariantEx& target) const;

    /// Makes `out` the elements of an array, or the one value of other contents.
    static void FlattenElements(const ConstRCPtr<LVariantContents>& contents,
                                Array<VariantEx>& out);

    u32 GetCount() const override { return mContents ? mContents->GetCount() : 0; }

    /// Returns 0, or E_INVALIDARG when the element is missing or empty.
    i32 GetAt(u32 index, VariantFast& out) const override;
    VariantFast GetAt(u32 index) const;

    /// These make a new array that shares the items' contents. An item that is an array in a
    /// VariantEx gives an empty element.
    VariantFast& SetArray(const VariantFast* const* items, u32 count) override;
    VariantFast& SetArray(const VariantFast* items, u32 count) override;
    VariantFast& SetArray(const IConstIterable<const VariantFast*>& items);
    VariantFast& SetArray(const IConstIterable<const VariantEx*>& items);
    VariantFast& SetArray(const Range& items);

    /// These are a SetAt for each item: an array keeps its later elements, and a count of 0 changes
    /// nothing.
    u32 SetArrayFromVariants(const IVariant* const* items, u32 count) override;
    VariantFast& SetArray(const VariantBase* const* items, u32 count);
    VariantFast& SetArray(const VariantBase* items, u32 count);
    VariantFast& SetArray(const VariantEx* const* items, u32 count);
    VariantFast& SetArray(const VariantEx* items, u32 count);

    /// Any other value first becomes an array, and a short one grows by empty elements. Returns 0.
    i32 SetAt(u32 index, const VariantFast& value);

    /// The empty value first becomes an array. These return the last new index, 1 when the range is
    /// empty, or E_INVALIDARG for any other value that isn't an array.
    i32 AppendItem(const VariantFast& item);
    i32 AppendItems(const Range& items);

    bool operator==(const VariantFast& other) const override;
    bool operator<(const VariantFast& other) const override { return Compare(other) < 0; }

    /// The empty value, then single values as VariantEx orders them, then arrays: the shorter
    /// first, else element by element. Gives 0 wherever == is true, and also for single values of
    /// two types that read as one number. A value whose contents hold the empty value is the empty
    /// value, while such an element sorts just after a missing one.
    i32 Compare(const VariantFast& other) const override;

    WideString ToStringIndented(u32 level) const;
    NarrowString ToNarrowString() const { return ToNarrowStringIndented(0); }
    NarrowString ToNarrowStringIndented(i32 level) const;

    /// To these two an array is the empty value.
    WideString GetValueText() const { return GetValueObject().GetWideString(); }
    WideString ToXML() const { return GetValueObject().ToXML(); }

    const ContentsPtr& GetContents() const { return mContents; }
    const ContentsPtr& SetContents(const ConstRCPtr<LVariantContents>& contents);

    /// An array of `count` empty elements.
    const ContentsPtr& SetNewArray(u32 count);

    /// Returns the new value, or null for an array, which empties the variant.
    ConstRCPtr<LVariantEx> SetScalarValue(const VariantEx& value);

    /// Replaces the contents by a copy that shares nothing.
    i32 MakeContentsPrivate() { return LVariantContents::MakePrivate(mContents); }

private:
    using Element = LVariantContents::Ptr;

    u32 Store(const Detail::RawVariant& value);

    template <class T>
    u32 StoreScalar(u32 type, T value) {
        return Store(Detail::RawVariant::FromScalar(type, value));
    }

    /// What a value that isn't an array is outside this class.
    Detail::RawVariant GetPlainValue() const;

    /// Makes the value an array that nobody else holds, with these elements from `first` on. The
    /// caller has taken them beforehand, so they may be the old value.
    VariantFast& PutElements(u32 first, std::span<const Element> elements);
    i32 AppendElements(std::span<const Element> elements);

    mutable ContentsPtr mContents;
};

/// A VariantFast that counted pointers can hold.
class LVariantFast : public VariantFast, public virtual LRefCountedObject {
public:
    WideString ToString() const override { return VariantFast::ToString(); }
};

extern const VariantFast gDefaultVariantFast;

/// Assignment, for use inside an expression.
VariantFast& ShareVariant(const VariantFast& source, VariantFast& target);

/// Makes `out` all the elements of `source`. Returns 0.
i32 CopyVariantElements(const VariantFast& source, IArray<VariantFast>& out);

/// Whether arrays would lie more than kMaxVariantDepth deep, the outermost counted, in a value of
/// any class that lies inside `levelsAround` further arrays, as in no form that Deserialize
/// accepts. The walk takes the same stack at any depth, so it may be asked of a value too deep for
/// the other operations.
bool IsTooDeep(const IVariant& value, u32 levelsAround = 0);

}  // namespace Duvi
