#pragma once

#include "DuviFramework/Utilities/Storage/CountedBuffer.h"
#include "DuviFramework/Utilities/Storage/IArray.h"
#include "DuviFramework/Utilities/Storage/StringT.h"
#include "DuviFramework/Utilities/Storage/VariantBase.h"

namespace Duvi {

/// A VariantBase that speaks text, and whose block is a counted buffer. Copy construction, = and
/// Copy share that buffer, which nobody then writes to; Assign copies it.
class VariantEx : public VariantBase, public virtual IVariantT<VariantEx>, public IStringable {
public:
    VariantEx() = default;
    VariantEx(const VariantEx& other);
    explicit VariantEx(const VariantBase& value) { Store(value.GetRaw()); }
    VariantEx& operator=(const VariantEx& other);
    ~VariantEx() override { VariantBase::Clear(); }

    void Copy(const VariantEx& other);

    /// A string is true when it reads "True" in any case, and is otherwise parsed as a decimal
    /// number: 0 when it is none, and the nearest limit of 32 or 64 bits when it is too large.
    bool GetBool() const override;
    i8 GetInt8() const override;
    i16 GetInt16() const override;
    i32 GetInt32() const override;
    i64 GetInt64() const override;
    u16 GetUInt16() const override;
    u32 GetUInt32() const override;
    u64 GetUInt64() const override;
    float GetFloat() const override;
    double GetDouble() const override;

    /// The bytes of a buffer or a string, never null. Throws a runtime error for any other value.
    const ConstRCPtr<LIBuffer>& GetBuffer() const;

    /// These keep a copy. A null buffer gives the empty value.
    u32 SetBuffer(const ConstRCPtr<LIBuffer>& buffer);
    u32 SetString(const NarrowString& text) { return SetString(text.GetText()); }
    using VariantBase::SetBuffer, VariantBase::SetString;

    /// Cuts a buffer short or pads it with zeros, and leaves any other value alone. Copies keep
    /// what they had. Returns the type.
    u32 ResizeBuffer(u32 size);

    /// Serialize, at `offset` of a buffer that is made or grown as needed. A buffer that others
    /// hold is copied first: only `buffer` shows what was written.
    i32 SerializeToBuffer(ConstRCPtr<LIBuffer>& buffer, u32 offset) const;

    /// The value as text. An array takes a line for each element; a buffer shows its address.
    NarrowString FormatValue() const;

    /// As FormatValue, with an array's elements indented by `level` further steps.
    virtual NarrowString ToStringIndented(u32 level) const;
    NarrowString GetText(u32 level) const;

    WideString ToString() const override { return GetWideString(); }
    WideString GetWideString() const { return WideString(FormatValue()); }
    WideString ToXML() const;

    VariantEx& SetArray(const VariantEx* const* items, u32 count) override;
    VariantEx& SetArray(const VariantEx* items, u32 count) override;
    i32 GetAt(u32 index, VariantEx& out) const override { return VariantBase::GetAt(index, out); }
    using VariantBase::SetArray, VariantBase::GetAt;

    /// Makes `out` the elements of `source`, in one walk. Returns 0.
    static i32 GetArray(const VariantEx& source, IArray<VariantEx>& out);

    bool operator==(const VariantEx& other) const override;

    /// The empty value comes first. Strings go as in a dictionary, arrays element by element, and
    /// values of different types by GetDouble.
    bool operator<(const VariantEx& other) const override;
    i32 Compare(const VariantEx& other) const override;
    using VariantBase::operator==, VariantBase::operator<, VariantBase::Compare;

protected:
    void* Allocate(u32 size) override;
    void Free(void* block) override;

private:
    friend class VariantFast;

    bool IsString() const { return mRaw.type == kVariantString; }

    ConstRCPtr<LIBuffer> mBuffer;
};

/// The empty value that stands in wherever there is none.
extern const VariantEx gDefaultVariantEx;

/// Copy, for use inside an expression.
VariantEx& CopyVariantEx(const VariantEx& source, VariantEx& target);

/// These make `target` an array of exactly the items, and return it.
IVariant& SetArrayFromItems(const IConstIterable<VariantEx>& items, IVariant& target);
IVariant& SetArrayFromItems(const IConstIterable<VariantBase>& items, IVariant& target);
IVariant& SetArrayFromItems(ConstIterator<VariantBase> begin, ConstIterator<VariantBase> end,
                            IVariant& target);

}  // namespace Duvi
