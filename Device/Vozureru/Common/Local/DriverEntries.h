#pragma once

#include <optional>

#include "DuviFramework/Utilities/Storage/VariantEx.h"
#include "DuviFramework/Utilities/System/RegistryKey.h"
#include "Vozureru/Common/DriverValues.h"

/// The key below which the driver keeps its entries. It needn't exist.
inline Duvi::RCPtr<Duvi::LRegistryKey> MakeDriversKey() {
    return Duvi::MakeRC<Duvi::LRegistryKey>(Duvi::LRegistryKey::kLocalMachine, kDriversKeyPath,
                                            false);
}

/// Gives nothing for a null key, a missing value, or one of a type that no variant stands for.
inline std::optional<Duvi::VariantEx> ReadDriverValue(
    const Duvi::ConstRCPtr<Duvi::LRegistryKey>& key, const Duvi::WideString& name) {
    Duvi::VariantEx value;
    if (!key || key->GetValue(name, value) < 0 || value.IsEmpty())
        return std::nullopt;
    return value;
}
