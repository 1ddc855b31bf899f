#pragma once

#include <vector>

#include "DuviFramework/Utilities/Storage/ParamSets.h"

namespace Simulator {

/// The simulated unit's parameters, all 32-bit integers:
///
///   id  what                 qualifier       range      at first
///   1   output level, in dB  none            -60 to 0   -20
///   2   output muted         none            0 to 1     0
///   3   input gain, in dB    channel 0 or 1  0 to 48    12
///   4   phantom power        channel 0 or 1  0 to 1     0
class Unit {
public:
    Unit();

    /// These give the empty value for a key that the unit doesn't have. A range is an array of the
    /// lowest and the highest value.
    Duvi::VariantFast GetValue(const ParamKey& key) const;
    Duvi::VariantFast GetRange(const ParamKey& key) const;

    /// Takes the nearest value in range. An unknown key is ignored.
    void SetValue(const ParamKey& key, const Duvi::IVariant& value);

private:
    struct Parameter {
        ParamKey key;
        Duvi::i32 lowest;
        Duvi::i32 highest;
        Duvi::i32 value;

        bool Has(const ParamKey& other) const {
            return key.id == other.id && key.qualifier == other.qualifier;
        }
    };

    std::vector<Parameter> mParameters;
};

}  // namespace Simulator
