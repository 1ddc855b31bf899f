#include "Simulator/Unit.h"

#include <algorithm>

namespace Simulator {
namespace {

using Duvi::VariantFast;

enum : Duvi::i32 { kOutputLevel = 1, kOutputMuted, kInputGain, kPhantomPower };

constexpr Duvi::i32 kInputChannels = 2;

}  // namespace

Unit::Unit() {
    mParameters.push_back({{kOutputLevel}, -60, 0, -20});
    mParameters.push_back({{kOutputMuted}, 0, 1, 0});
    for (Duvi::i32 channel = 0; channel < kInputChannels; ++channel) {
        mParameters.push_back({{kInputGain, VariantFast(channel)}, 0, 48, 12});
        mParameters.push_back({{kPhantomPower, VariantFast(channel)}, 0, 1, 0});
    }
}

VariantFast Unit::GetValue(const ParamKey& key) const {
    for (const Parameter& parameter : mParameters) {
        if (parameter.Has(key))
            return VariantFast(parameter.value);
    }
    return {};
}

VariantFast Unit::GetRange(const ParamKey& key) const {
    for (const Parameter& parameter : mParameters) {
        if (parameter.Has(key)) {
            const VariantFast ends[] = {VariantFast(parameter.lowest),
                                        VariantFast(parameter.highest)};
            return VariantFast(ends, 2);
        }
    }
    return {};
}

void Unit::SetValue(const ParamKey& key, const Duvi::IVariant& value) {
    for (Parameter& parameter : mParameters) {
        if (parameter.Has(key))
            parameter.value = std::clamp(value.GetInt32(), parameter.lowest, parameter.highest);
    }
}

}  // namespace Simulator
