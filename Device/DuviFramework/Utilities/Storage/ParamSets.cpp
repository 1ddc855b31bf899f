#include "DuviFramework/Utilities/Storage/ParamSets.h"

namespace Duvi {
namespace {

enum EntryField : u32 { kValue, kId, kQualifier, kFieldCount };

constexpr i32 kNoId = -1;

}  // namespace

template <class V>
i32 ParamValuesT<V>::GetAt(u32 index, IVariant& value, i32& id,
                           IVariant& qualifier) const requires std::same_as<V, VariantFast> {
    VariantFast entryValue;
    VariantFast entryQualifier;
    const i32 result = GetAt(index, entryValue, id, entryQualifier);
    value.Assign(entryValue);
    if (result == 0)
        qualifier.Assign(entryQualifier);
    return result;
}

template <class V>
i32 ParamValuesT<V>::GetAt(u32 index, VariantFast& value, i32& id,
                           VariantFast& qualifier) const requires std::same_as<V, VariantFast> {
    // An output may be the set itself, so nothing is written before the entry is in hand.
    const bool exists = index < this->GetCount();
    const VariantFast entry = V::GetAt(index);
    if (entry.GetCount() != kFieldCount) {
        value.Clear();
        id = kNoId;
        return exists ? kMalformedParamEntry : kNoSuchParamEntry;
    }
    entry.GetAt(kValue, value);
    id = entry.GetAt(kId).GetInt32();
    entry.GetAt(kQualifier, qualifier);
    return 0;
}

template <class V>
void ParamValuesT<V>::SetSingleValue(const ParamKey& key,
                                     const IVariant& value) requires std::same_as<V, VariantFast> {
    const VariantFast fields[kFieldCount] = {VariantFast(value), VariantFast(key.id),
                                             key.qualifier};
    const VariantFast entry(fields, kFieldCount);
    this->SetArray(&entry, 1);
}

template class ParamValuesT<VariantFast>;

}  // namespace Duvi
