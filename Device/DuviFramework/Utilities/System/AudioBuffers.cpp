/*
 * Multiplies audio samples by gain curves, eight at a time where SSE, alignment and length allow
 * it, else one by one. ApplyFadeRegion places the two fades and the silence on the block's own
 * timeline, then has a Block clip each range to its buffer and fill or multiply what is left. The
 * processor check runs early in loading and sets the flag that every multiplication consults.
 */
#include "DuviFramework/Utilities/System/AudioBuffers.h"

#include <windows.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "DuviFramework/ObjectBase/EarlyGlobal.h"

namespace Duvi {
namespace {

constexpr std::size_t kLanes = sizeof(__m128) / sizeof(float);

template <class... Floats>
bool CanPack(const Floats*... pointers) {
    // A low bit set in one address survives the OR, so a single remainder tests them all: 0x1000
    // and 0x1004 give 0x1004, which leaves 4.
    return gSSESupported &&
           (reinterpret_cast<std::uintptr_t>(pointers) | ...) % alignof(__m128) == 0;
}

// Multiplies eight samples.
void MultiplyPacked(float* dst, const float* src, __m128 firstGains, __m128 lastGains) {
    // Both halves are loaded before either is stored, so `dst` may be `src`.
    const __m128 first = _mm_mul_ps(_mm_load_ps(src), firstGains);
    const __m128 last = _mm_mul_ps(_mm_load_ps(src + kLanes), lastGains);
    _mm_store_ps(dst, first);
    _mm_store_ps(dst + kLanes, last);
}

// Frames from `begin` up to `end`. In 64 bits, no sum of a position and a length can wrap.
struct FrameRange {
    i64 begin;
    i64 end;
};

// One buffer. What a range has outside of it is ignored.
class Block {
public:
    Block(float* samples, i32 channels, i32 frames)
        : mSamples(samples), mChannels(channels), mFrames(frames) {}

    void Silence(FrameRange range) const {
        if (const auto [begin, end] = Clip(range); begin < end)
            std::fill(GetFrame(begin), GetFrame(end), 0.0f);
    }

    void Fade(FrameRange ramp, const float* curve) const {
        const auto [begin, end] = Clip(ramp);
        if (begin >= end)
            return;
        float* const samples = GetFrame(begin);
        // A ramp that began before the block goes on from the middle of its curve: for one from
        // -100 to 156, frame 0 takes gain 100.
        const float* const gains = curve + (begin - ramp.begin);
        const auto count = static_cast<u32>(end - begin);
        if (mChannels == 1)
            MultiplyBuffer(samples, samples, gains, count);
        else
            MultiplyStereoBuffer(samples, samples, gains, gains, count);
    }

private:
    // A range wholly outside comes back with its end at or before its begin, which callers must
    // treat as empty.
    FrameRange Clip(FrameRange range) const {
        return {std::max<i64>(range.begin, 0), std::min<i64>(range.end, mFrames)};
    }

    float* GetFrame(i64 index) const { return mSamples + index * mChannels; }

    float* const mSamples;
    const i32 mChannels;
    const i32 mFrames;
};

// Only an object of a class can be built early.
struct ProcessorCheck {
    ProcessorCheck() { gSSESupported = IsSSESupported(); }
};

DUVI_EARLY_GLOBAL const ProcessorCheck gProcessorCheck;

}  // namespace

bool IsSSESupported() {
    return IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE);
}

// A constant initializer runs before any constructor, so it can't overwrite what gProcessorCheck
// stored.
constinit bool gSSESupported = false;

i32 MultiplyBuffer(float* dst, const float* src, const float* gains, u32 count) {
    // Aligned loads fault on other addresses, and the packed loop has no tail for leftovers. A
    // count of 12 therefore goes one by one throughout.
    if (CanPack(dst, src, gains) && count % (2 * kLanes) == 0) {
        for (std::size_t i = 0; i < count; i += 2 * kLanes)
            MultiplyPacked(dst + i, src + i, _mm_load_ps(gains + i),
                           _mm_load_ps(gains + i + kLanes));
    } else {
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = src[i] * gains[i];
    }
    return 0;
}

i32 MultiplyStereoBuffer(float* dst, const float* src, const float* leftGains,
                         const float* rightGains, u32 frames) {
    if (CanPack(dst, src, leftGains, rightGains) && frames % kLanes == 0) {
        for (std::size_t i = 0; i < frames; i += kLanes) {
            const __m128 left = _mm_load_ps(leftGains + i);
            const __m128 right = _mm_load_ps(rightGains + i);
            // Interleaving the gains gives L0 R0 L1 R1 and L2 R2 L3 R3, the order of the samples
            // in four stereo frames.
            MultiplyPacked(dst + 2 * i, src + 2 * i, _mm_unpacklo_ps(left, right),
                           _mm_unpackhi_ps(left, right));
        }
    } else {
        for (std::size_t i = frames; i-- > 0;) {
            dst[2 * i + 1] = src[2 * i + 1] * rightGains[i];
            dst[2 * i] = src[2 * i] * leftGains[i];
        }
    }
    return 0;
}

i32 ApplyFadeRegion(float** buffers, i32 bufferCount, i32 channels, i32 frames, i32 fadeInStart,
                    i32 fadeOutEnd, i32 fadeInLength, const float* fadeInCurve, i32 fadeOutLength,
                    const float* fadeOutCurve) {
    if ((channels != 1 && channels != 2) || bufferCount < 1 || !buffers)
        return E_INVALIDARG;

    // With a start of 100 and a length of 50, the fade-in covers frames 100 to 149. An end of 1000
    // and a length of 200 put the fade-out at 800 to 999.
    const FrameRange fadeIn{fadeInStart, i64{fadeInStart} + fadeInLength};
    const FrameRange fadeOut{i64{fadeOutEnd} - fadeOutLength, fadeOutEnd};
    const bool isGap = fadeOutEnd < fadeInStart;
    const bool hasFadedIn = fadeIn.end <= 0;
    const bool fadesOutLater = fadeOut.begin >= frames;
    // Nothing in the block changes. A gap misses it if it lies wholly before or after, fades
    // included, while a sound must have finished fading in and not yet begun to fade out.
    if (isGap ? hasFadedIn || fadesOutLater : hasFadedIn && fadesOutLater)
        return 0;

    const bool startsLater = fadeInStart >= frames;
    const bool hasEnded = fadeOutEnd <= 0;
    // A gap must cover the whole block to silence it, but a sound need only start after it or end
    // before it.
    const bool isSilent = isGap ? startsLater && hasEnded : startsLater || hasEnded;

    for (float* const samples : std::span(buffers, bufferCount)) {
        // Buffers before the null one have already been changed by then.
        if (!samples)
            return E_INVALIDARG;
        const Block block(samples, channels, frames);
        if (isGap) {
            // With an end of 100 and a start of 300, frames 100 to 299 are cleared.
            block.Silence({fadeOutEnd, fadeInStart});
        } else {
            block.Silence({0, fadeInStart});
            block.Silence({fadeOutEnd, frames});
        }
        if (!isSilent) {
            // Both fades multiply in place, so where they overlap a sample gets the product of the
            // two gains. A fade of length 0 never touches its curve.
            block.Fade(fadeIn, fadeInCurve);
            block.Fade(fadeOut, fadeOutCurve);
        }
    }
    return isSilent ? 1 : 0;
}

}  // namespace Duvi
