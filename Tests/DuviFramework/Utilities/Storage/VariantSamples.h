#pragma once

#include <gmock/gmock.h>

#include <string>

#include "DuviFramework/Utilities/Storage/VariantFast.h"
#include "Support/Wire.h"

namespace Duvi {

namespace Wire = Support::Wire;
using Support::Bytes;
using Support::Hex;

using VariantClasses = testing::Types<VariantBase, VariantEx, VariantFast>;

/// A wire form of any tag and version, well-formed or not.
inline Bytes Form(u32 tag, const Bytes& payload, u32 version = 1) {
    return Wire::Join(
        {Wire::Words({static_cast<u32>(12 + payload.size()), version, tag}), payload});
}

template <class T>
Bytes Number(u32 tag, T value) {
    const ByteSpan bytes = BytesOf(value);
    return Form(tag, Bytes(bytes.begin(), bytes.end()));
}

inline Bytes Float(float value) {
    return Number(kVariantFloat, value);
}

inline Bytes Double(double value) {
    return Number(kVariantDouble, value);
}

inline Bytes Ints(std::initializer_list<i32> values) {
    std::vector<Bytes> elements;
    for (const i32 value : values)
        elements.push_back(Wire::Int32(value));
    return Wire::Array(elements);
}

inline i32 ReadInto(IVariant& value, ByteSpan form) {
    return value.Deserialize(form.data(), static_cast<u32>(form.size()));
}

template <class V = VariantBase>
V Read(const Bytes& form) {
    V value;
    EXPECT_EQ(ReadInto(value, form), 0);
    return value;
}

inline Bytes Written(const IVariant& value) {
    Bytes form(value.GetSerializedSize());
    EXPECT_EQ(value.Serialize(form.data(), static_cast<u32>(form.size())), std::ssize(form));
    return form;
}

/// Expects each form's value to sort before all the later ones, and with none of them.
template <class V>
void ExpectAscending(const std::vector<Bytes>& forms) {
    for (std::size_t i = 0; i < forms.size(); ++i) {
        for (std::size_t j = 0; j < forms.size(); ++j) {
            SCOPED_TRACE(testing::PrintToString(forms[i]) + testing::PrintToString(forms[j]));
            const V a = Read<V>(forms[i]);
            const V b = Read<V>(forms[j]);
            EXPECT_EQ(a.Compare(b), (i > j) - (i < j));
            EXPECT_EQ(a < b, i < j);
            EXPECT_EQ(a == b, i == j);
        }
    }
}

/// A value that points at the caller's bytes, which no setter can make.
struct ReferenceVariant : VariantBase {
    ReferenceVariant(u32 type, ByteSpan bytes) {
        mRaw = Detail::RawVariant::FromBlock(type, bytes);
    }
};

}  // namespace Duvi
