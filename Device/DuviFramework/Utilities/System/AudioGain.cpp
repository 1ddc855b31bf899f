#include "DuviFramework/Utilities/System/AudioGain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace Duvi {
namespace {

// A stretch of the fader's curve, on which gain = 2 ^ (slope * position - offset). The stretches
// don't quite meet, and the inverse changes over one step of 1/127 earlier than the curve does.
struct Segment {
    double abovePosition;
    float aboveGain;
    double slope;
    double offset;
};

constexpr std::array<Segment, 4> kSegments{{
    {58.0 / 127, 0.3096743f, 127.0 / 26, 101.0 / 26},
    {35.0 / 127, 0.08887593f, 635.0 / 68, 100.0 / 17},
    {14.0 / 127, 0.007374018f, 1270.0 / 63, 80.0 / 9},
    {0, 0, 52.91666666666667, 12.5},
}};

constexpr float kUnityPosition = 0.79527557f;
constexpr float kUnityLowest = 0.79517555f;
constexpr float kUnityHighest = 0.7953756f;

constexpr float kHardLeft = 0.0001f;
constexpr float kHardRight = 0.9999f;

// Wide enough for 64/127, the middle of a control with 128 steps.
bool IsCentred(float pan) {
    return pan >= 0.4999f && pan < 0.50394f;
}

struct GainPair {
    float left;
    float right;
};

GainPair GetLinearGains(float pan) {
    if (IsCentred(pan))
        return {1, 1};
    if (pan < 0.5f)
        return {1, pan > kHardLeft ? 2 * pan : 0};
    return {pan < kHardRight ? 2 * (1 - pan) : 0, 1};
}

GainPair GetConstantPowerGains(float pan) {
    using namespace std::numbers;
    if (IsCentred(pan))
        return {1, 1};
    if (pan >= kHardRight)
        return {0, sqrt2_v<float>};
    if (pan <= kHardLeft)
        return {sqrt2_v<float>, 0};
    const double angle = pan * (pi / 2);
    return {static_cast<float>(std::cos(angle) * sqrt2),
            static_cast<float>(std::sin(angle) * sqrt2)};
}

i32 Store(GainPair gains, float* left, float* right) {
    *left = gains.left;
    *right = gains.right;
    return 0;
}

}  // namespace

float FaderToGain(float fader) {
    if (fader >= kUnityLowest && fader <= kUnityHighest)
        return 1;
    for (const Segment& segment : kSegments) {
        if (fader > segment.abovePosition) {
            const double exponent = fader * segment.slope - segment.offset;
            return static_cast<float>(std::exp(exponent * std::numbers::ln2));
        }
    }
    return 0;
}

float GainToFader(float gain) {
    if (gain == 1)
        return kUnityPosition;
    for (const Segment& segment : kSegments) {
        if (gain > segment.aboveGain) {
            const double exponent =
                static_cast<float>(std::log(double{gain})) * std::numbers::log2e;
            const auto fader = static_cast<float>((exponent + segment.offset) / segment.slope);
            return std::clamp(fader, 0.0f, 1.0f);
        }
    }
    return 0;
}

i32 LinearBalance(float pan, float* left, float* right) {
    return Store(GetLinearGains(pan), left, right);
}

i32 ConstantPowerPan(float pan, float* left, float* right) {
    return Store(GetConstantPowerGains(pan), left, right);
}

i32 FaderPanToGains(float fader, float pan, float* left, float* right, bool linearBalance) {
    const float gain = FaderToGain(fader);
    const GainPair panned = linearBalance ? GetLinearGains(pan) : GetConstantPowerGains(pan);
    return Store({panned.left * gain, panned.right * gain}, left, right);
}

}  // namespace Duvi
