#pragma once

#include <concepts>
#include <span>

#include "DuviFramework/Utilities/Storage/IVariant.h"
#include "DuviFramework/Utilities/Storage/Variants/RawVariant.h"

namespace Duvi {

/// The plain variant. A scalar lies in the object, and anything larger in one block that no other
/// variant shares. An array's block holds its elements in wire form, so copying or writing an array
/// is one copy of bytes, while GetCount and GetAt walk it from the front.
class VariantBase : public virtual IVariantT<VariantBase> {
public:
    /// Reads all of an array's elements in one walk. The array must not change meanwhile.
    class ElementReader {
    public:
        explicit ElementReader(const VariantBase& array) : mRest(array.mRaw.GetElementBytes()) {}

        /// Returns false, and leaves `out` alone, when there is no further element.
        [[nodiscard]] bool ReadNext(VariantBase& out);

    private:
        ByteSpan mRest;
    };

    VariantBase() = default;
    VariantBase(const VariantBase& other) : IVariant(), IVariantT() { Store(other.mRaw); }
    VariantBase& operator=(const VariantBase& other);
    ~VariantBase() override { VariantBase::Clear(); }

    void Clear() override;
    u32 GetType() const override { return mRaw.type; }

    bool GetBool() const override;
    i8 GetInt8() const override;
    i16 GetInt16() const override;
    i32 GetInt32() const override;
    i64 GetInt64() const override;
    u8 GetUInt8() const override;
    u16 GetUInt16() const override;
    u32 GetUInt32() const override;
    u64 GetUInt64() const override;
    float GetFloat() const override;
    double GetDouble() const override;
    const void* GetData(u32& size) const override;
    const char* GetString() const override;

    u32 SetString(const char* text) override;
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

    u32 Assign(const VariantBase& source) override { return Store(source.mRaw); }
    u32 Assign(const IVariant& source) override { return source.CopyTo(*this).GetType(); }
    u32 SetBuffer(const void* data, u32 size) override;
    u32 SetArrayFromVariants(const IVariant* const* items, u32 count) override;

    u32 GetCount() const override;
    bool IsNegative() const override;

    u32 GetSerializedSize() const override;
    i32 Serialize(void* buffer, u32 size) const override;

    /// A bad head leaves the value as it was, and a bad payload empties it. A reference can't be
    /// read back: it fails, but leaves its bytes as a buffer.
    i32 Deserialize(const void* data, u32 size) override;

    VariantBase& CopyTo(VariantBase& target) const override;

    VariantBase& SetArray(const VariantBase* const* items, u32 count) override;
    VariantBase& SetArray(const VariantBase* items, u32 count) override;

    /// Returns 0, or -1 when there is no such element.
    i32 GetAt(u32 index, VariantBase& out) const override;

    /// Arrays are equal when their bytes are.
    bool operator==(const VariantBase& other) const override;

    /// The empty value comes first. Numbers go by value and arrays element by element; all else by
    /// length, then by bytes.
    bool operator<(const VariantBase& other) const override;
    i32 Compare(const VariantBase& other) const override;

    /// As GetData, but nothing for an array or an opaque reference.
    virtual const void* GetValueBytes(u32& size) const;

    /// The value as the variant classes pass it among themselves.
    const Detail::RawVariant& GetRaw() const { return mRaw; }

protected:
    /// Every block comes and goes through these two, so it stays with the module that built the
    /// variant. A class that overrides them calls Clear in its destructor.
    virtual void* Allocate(u32 size);
    virtual void Free(void* block);

    /// Takes a copy of the value, which may lie in this variant's own bytes.
    u32 Store(const Detail::RawVariant& value);

    Detail::RawVariant mRaw;

private:
    friend class VariantFast;

    template <class T>
    u32 StoreScalar(u32 type, T value) {
        return Store(Detail::RawVariant::FromScalar(type, value));
    }

    /// Drops the value for a new block, which the caller fills.
    std::span<u8> StoreBlock(u32 type, u32 size);

    /// Whether dropping the value would take these bytes away.
    bool Holds(ByteSpan bytes) const;
};

/// Assign, for use inside an expression.
template <std::derived_from<VariantBase> T>
T& AssignVariant(const IVariant& source, T& target) {
    target.Assign(source);
    return target;
}

}  // namespace Duvi
