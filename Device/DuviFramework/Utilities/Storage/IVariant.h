#pragma once

#include <windows.h>

#include "DuviFramework/ObjectBase/Types.h"

namespace Duvi {

class VariantBase;

/// The kinds of value. These numbers are also the tags on the wire.
enum VariantType : u32 {
    kVariantEmpty = 0,
    kVariantBool = 1,
    kVariantInt8 = 2,
    kVariantUInt8 = 3,
    kVariantInt16 = 4,
    kVariantUInt16 = 5,
    kVariantInt32 = 6,
    kVariantUInt32 = 7,
    kVariantFloat = 8,
    kVariantDouble = 9,
    kVariantInt64 = 10,
    kVariantUInt64 = 11,
    /// These two borrow their bytes. No setter makes them.
    kVariantReference = 12,
    kVariantOpaqueReference = 13,
    kVariantBuffer = 14,
    kVariantString = 15,
    kVariantArray = 16,
};

/// How many arrays may lie one inside the other in bytes that Deserialize accepts.
inline constexpr u32 kMaxVariantDepth = 64;

/// Destroying a value takes the same stack at any depth and asks for no memory, so it neither
/// recurses nor fails. Every other operation goes one call deeper for each array inside an array,
/// and takes values this deep on a stack of 1 MiB in the 32-bit build, or of 2 MiB in the 64-bit
/// one; a deeper value may overflow the stack. IsTooDeep, in VariantFast.h, measures a value of any
/// depth against kMaxVariantDepth, with the arrays that are to lie around it.
inline constexpr u32 kSupportedVariantDepth = 1'000;

/// A value of one of the kinds above. Always a virtual base.
///
/// Setters return the new type and may throw std::bad_alloc. Their argument may be the variant
/// itself or its own bytes. Several threads may read one variant, but none while it is changed.
class IVariant {
public:
    virtual ~IVariant() = default;

    virtual void Clear() = 0;
    virtual u32 GetType() const = 0;
    virtual bool IsEmpty() const { return GetType() == kVariantEmpty; }
    virtual bool IsArray() const { return GetType() == kVariantArray; }

    /// The getters convert, and never fail. An integer is narrowed to its low bits. A float is
    /// rounded half away from zero and held within 32 or 64 bits; NaN gives 0. A buffer gives its
    /// first bytes, and an array 0. A string gives its length in a plain VariantBase, and is parsed
    /// in the other classes.
    virtual bool GetBool() const = 0;
    virtual i8 GetInt8() const = 0;
    virtual i16 GetInt16() const = 0;
    virtual i32 GetInt32() const = 0;
    virtual i64 GetInt64() const = 0;
    virtual u8 GetUInt8() const = 0;
    virtual u16 GetUInt16() const = 0;
    virtual u32 GetUInt32() const = 0;
    virtual u64 GetUInt64() const = 0;
    virtual float GetFloat() const = 0;
    virtual double GetDouble() const = 0;

    /// The value's bytes, good until its next change. A string's include the terminator.
    virtual const void* GetData(u32& size) const = 0;

    /// Null unless the value is a string.
    virtual const char* GetString() const = 0;

    /// A null text is an empty one.
    virtual u32 SetString(const char* text) = 0;
    virtual u32 SetDouble(double value) = 0;
    virtual u32 SetFloat(float value) = 0;
    virtual u32 SetUInt64(u64 value) = 0;
    virtual u32 SetUInt32(u32 value) = 0;
    virtual u32 SetUInt16(u16 value) = 0;
    virtual u32 SetUInt8(u8 value) = 0;
    virtual u32 SetInt64(i64 value) = 0;
    virtual u32 SetInt32(i32 value) = 0;
    virtual u32 SetInt16(i16 value) = 0;
    virtual u32 SetInt8(i8 value) = 0;
    virtual u32 SetBool(bool value) = 0;

    /// Copies the bytes into storage of this variant's own module, whatever its class. This is how
    /// a value is handed to a module that may outlive the sender.
    virtual u32 Assign(const VariantBase& source) = 0;

    /// May share storage with the source.
    virtual u32 Assign(const IVariant& source) = 0;

    /// Null data gives `size` zeros.
    virtual u32 SetBuffer(const void* data, u32 size) = 0;
    virtual u32 SetArrayFromVariants(const IVariant* const* items, u32 count) = 0;

    /// 0 unless the value is an array.
    virtual u32 GetCount() const = 0;

    /// True of numbers, bools and the empty value.
    virtual bool IsScalar() const { return GetType() < kVariantReference; }
    virtual bool IsNegative() const = 0;

    virtual u32 GetSerializedSize() const = 0;

    /// Returns the bytes written, or E_FAIL with nothing written when they don't fit.
    virtual i32 Serialize(void* buffer, u32 size) const = 0;

    /// Reads one value from the front of the bytes, which may be anything. Returns 0 or E_FAIL. A
    /// malformed element doesn't fail its array but reads as empty; too deep a nesting fails it.
    virtual i32 Deserialize(const void* data, u32 size) = 0;

    /// Gives `target` a copy of the value, and returns it.
    virtual VariantBase& CopyTo(VariantBase& target) const = 0;
};

/// The operations whose arguments are of the variant's own class `T`. Each class has an ordering of
/// its own.
template <class T>
class IVariantT : public virtual IVariant {
public:
    virtual T& SetArray(const T* const* items, u32 count) = 0;
    virtual T& SetArray(const T* items, u32 count) = 0;

    /// Returns 0, or a negative code with `out` emptied.
    virtual i32 GetAt(u32 index, T& out) const = 0;

    /// The same type and the same value.
    virtual bool operator==(const T& other) const = 0;
    virtual bool operator<(const T& other) const = 0;

    /// -1, 0 or 1.
    virtual i32 Compare(const T& other) const = 0;
};

}  // namespace Duvi
