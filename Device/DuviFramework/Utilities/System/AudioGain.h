#pragma once

#include "DuviFramework/ObjectBase/Types.h"

// From the positions of faders and pan controls, which run from 0 to 1, to linear gains. The pan
// functions return 0.

namespace Duvi {

/// Silence at 0, exactly 1 close around 101/127, and 2 at the top.
float FaderToGain(float fader);

/// The inverse, kept within 0 to 1. Close to a bend of the curve it is only approximate.
float GainToFader(float gain);

/// Turns the far side down in a straight line, and leaves the near side at 1.
i32 LinearBalance(float pan, float* left, float* right);

/// Keeps the summed power constant, with both gains at 1 in the centre.
i32 ConstantPowerPan(float pan, float* left, float* right);

/// The fader's gain times those of one of the two pan laws.
i32 FaderPanToGains(float fader, float pan, float* left, float* right, bool linearBalance);

}  // namespace Duvi
