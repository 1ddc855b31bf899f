#pragma once

#include "DuviFramework/ObjectBase/Types.h"

// Gains applied to samples. A frame is one sample of each channel, and stereo frames put the left
// one first.

namespace Duvi {

bool IsSSESupported();

/// What IsSSESupported said at load. While it is false, samples are multiplied one at a time.
extern bool gSSESupported;

/// Both return 0, and `dst` may be `src`. They are fastest when all pointers are multiples of 16
/// and the number of samples is a multiple of 8. The results are the same either way.
i32 MultiplyBuffer(float* dst, const float* src, const float* gains, u32 count);
i32 MultiplyStereoBuffer(float* dst, const float* src, const float* leftGains,
                         const float* rightGains, u32 frames);

/// Fades one block of a sound that begins at `fadeInStart` and ends at `fadeOutEnd`, and silences
/// the rest. When the end comes before the beginning, the silence lies between them instead.
///
/// Each buffer holds `frames` frames of 1 or 2 channels. Positions count frames from the block's
/// first, and may lie outside it. Each curve holds one gain for each frame of its length.
///
/// Returns 1 when the block lies wholly in the silence, else 0. Returns E_INVALIDARG for other
/// channel counts, for no buffers, and on reaching a null one.
i32 ApplyFadeRegion(float** buffers, i32 bufferCount, i32 channels, i32 frames, i32 fadeInStart,
                    i32 fadeOutEnd, i32 fadeInLength, const float* fadeInCurve, i32 fadeOutLength,
                    const float* fadeOutCurve);

}  // namespace Duvi
