#pragma once

#include <concepts>

#include "DuviFramework/Utilities/Storage/VariantFast.h"

/// Names one parameter of a device.
struct ParamKey {
    Duvi::i32 id = 0;
    Duvi::VariantFast qualifier{};
};

namespace Duvi {

/// The arrays that lie around an entry's value and qualifier in a set: the set's and the entry's.
inline constexpr u32 kLevelsAroundParamFields = 2;

/// What ParamValuesT::GetAt can fail with.
inline constexpr i32 kNoSuchParamEntry = -4;
inline constexpr i32 kMalformedParamEntry = -7;

namespace Detail {

/// A variant of class `V` that starts as the empty array. The sets differ in their type only, which
/// keeps their roles apart in signatures.
template <class V>
class ParamSet : public V {
public:
    ParamSet() { V::SetArray(static_cast<const V*>(nullptr), 0); }

    /// Takes the value as it is, whatever its shape.
    explicit ParamSet(const IVariant& source) { V::Assign(source); }
};

}  // namespace Detail

/// A request for values.
template <class V>
class ParamDescriptorsT : public Detail::ParamSet<V> {
public:
    using Detail::ParamSet<V>::ParamSet;
};

/// A request for ranges.
template <class V>
class ParamRangesT : public Detail::ParamSet<V> {
public:
    using Detail::ParamSet<V>::ParamSet;
};

/// Values for or from a device: an array of entries, each the array [value, id, qualifier]. Hosts
/// get the VariantBase form, and read its entries through the VariantFast form.
template <class V>
class ParamValuesT : public Detail::ParamSet<V> {
public:
    using Detail::ParamSet<V>::ParamSet;
    using V::GetAt;

    /// Takes an entry apart. Returns 0, or one of the two codes above with `value` emptied, `id`
    /// -1 and `qualifier` untouched. An output that is a VariantFast shares the set's contents.
    i32 GetAt(u32 index, IVariant& value, i32& id,
              IVariant& qualifier) const requires std::same_as<V, VariantFast>;
    i32 GetAt(u32 index, VariantFast& value, i32& id,
              VariantFast& qualifier) const requires std::same_as<V, VariantFast>;

    /// Replaces all entries by this one.
    void SetSingleValue(const ParamKey& key,
                        const IVariant& value) requires std::same_as<V, VariantFast>;
};

extern template class ParamValuesT<VariantFast>;

}  // namespace Duvi
