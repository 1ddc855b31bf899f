/*
 * Compares the volume curves, the two pan laws, the buffer multiplication and the fade region with
 * precomputed tables or with a plain loop. The curve tests take points on both sides of each
 * change of segment and compare bit-exact floats, while the pan test allows a rounding difference.
 * The multiplication test runs the same check with gSSESupported off and on, and with one pointer
 * at a time moved off a 16-byte boundary. The fade tests use blocks of ones, so that the output is
 * the gain itself, and guard frames around them show writes outside the block.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "DuviFramework/Utilities/System/AudioBuffers.h"
#include "DuviFramework/Utilities/System/AudioGain.h"

namespace Duvi {
namespace {

constexpr float kRootTwo = 1.41421354f;

TEST(Fader, FollowsEachSegmentUpToItsBound) {
    // The curve need not rise across a bound: 58/127 is about 0.456693 and gives 0.3259, while the
    // slightly larger 0.4567 already belongs to the next segment and gives 0.3178. Between about
    // 0.79518 and 0.79538 the gain is exactly 1. The NAN row expects 0, which depends on which way
    // round the comparisons are written, as each ordered comparison with NaN is false.
    const std::pair<float, float> rows[] = {
        {1, 2},
        {0.7954f, 1.0004214f},
        {0.7953756f, 1},
        {0.79517555f, 1},
        {0.7951f, 0.999405563f},
        {0.4567f, 0.317799419f},
        {58.0f / 127, 0.325866491f},
        {0.2756f, 0.100918643f},
        {0.2755f, 0.0990871117f},
        {0.1103f, 0.00985190924f},
        {0.1102f, 0.009830066f},
        {0.01f, 0.000249126606f},
        {0, 0},
        {-1, 0},
        {NAN, 0},
    };
    for (const auto& [fader, gain] : rows)
        EXPECT_EQ(FaderToGain(fader), gain) << fader;
}

TEST(Fader, InverseChangesSegmentOneStepEarlierAndIsClamped) {
    // A gain of 1 maps to the middle of the window in which FaderToGain returns 1. Gains above the
    // range give 1, and tiny, zero or negative ones give 0. The jump between 0.0888 and 0.0889
    // goes down, from 0.2677 to 0.2560, so the result is not monotonic either.
    const std::pair<float, float> rows[] = {
        {4, 1},
        {1, 0.79527557f},
        {0.3097f, 0.449075013f},
        {0.3096f, 0.448781818f},
        {0.0889f, 0.256009877f},
        {0.0888f, 0.267655373f},
        {0.00738f, 0.0896249488f},
        {0.00737f, 0.102347352f},
        {1e-9f, 0},
        {0, 0},
        {-1, 0},
    };
    for (const auto& [gain, fader] : rows)
        EXPECT_EQ(GainToFader(gain), fader) << gain;
}

TEST(Pan, BothLawsHaveACentreWindowAndHardEnds) {
    // At 0.25 the linear law gives 1 and 2 * 0.25 = 0.5, and the power law gives root two times
    // the cosine and sine of an eighth of a turn's half, so the squares add up to 2. Positions
    // from 0.4999 to 64/127 count as centre, and 0.50394 lies just beyond: 2 * (1 - 0.50394) =
    // 0.99212.
    const struct {
        float pan, linearLeft, linearRight, powerLeft, powerRight;
    } rows[] = {
        {0.0001f, 1, 0, kRootTwo, 0},
        {0.25f, 1, 0.5f, 1.30656296f, 0.5411961f},
        {0.4999f, 1, 1, 1, 1},
        {64.0f / 127, 1, 1, 1, 1},
        {0.50394f, 0.99212f, 1, 0.99379195f, 1.00616975f},
        {0.75f, 0.5f, 1, 0.5411961f, 1.30656296f},
        {0.9999f, 0, 1, 0, kRootTwo},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pan);
        float left, right;
        // The pan call is an argument here, so it has filled `left` and `right` before the body
        // reads them through its captures.
        const auto expectGains = [&](i32 result, float expectedLeft, float expectedRight) {
            EXPECT_EQ(result, 0);
            EXPECT_FLOAT_EQ(left, expectedLeft);
            EXPECT_FLOAT_EQ(right, expectedRight);
        };
        expectGains(LinearBalance(row.pan, &left, &right), row.linearLeft, row.linearRight);
        expectGains(ConstantPowerPan(row.pan, &left, &right), row.powerLeft, row.powerRight);
        // Fader 1 stands for a gain of 2, hence the doubled expectations. The last argument picks
        // the linear law when true and the power law when false.
        expectGains(FaderPanToGains(1, row.pan, &left, &right, true), 2 * row.linearLeft,
                    2 * row.linearRight);
        expectGains(FaderPanToGains(1, row.pan, &left, &right, false), 2 * row.powerLeft,
                    2 * row.powerRight);
    }
}

// The length is a multiple of four floats, so the alignment adds no padding and GetBits can cast
// to an array of the same size. The highest index in use is 64 (32 stereo frames, shifted by one),
// which leaves a tail to show overruns.
struct alignas(16) Samples : std::array<float, 72> {
    // Of any size, so that products round, overflow and underflow.
    explicit Samples(std::mt19937& random) {
        for (float& sample : *this) {
            // Infinities and NaNs are drawn again, because a product of finite factors is never
            // NaN.
            do {
                sample = std::bit_cast<float>(static_cast<u32>(random()));
            } while (!std::isfinite(sample));
        }
    }

    // Comparing bits tells 0 from -0, which a float comparison takes for equal.
    auto GetBits() const { return std::bit_cast<std::array<u32, 72>>(*this); }
};

// `misaligned` picks the one pointer that is a sample past a multiple of 16, if any.
void ExpectExactProducts(std::mt19937& random, u32 frames, int misaligned) {
    const Samples source(random), leftGains(random), rightGains(random), before(random);
    const u32 start = misaligned == 0;
    const float* const src = source.data() + (misaligned == 1);
    const float* const left = leftGains.data() + (misaligned == 2);
    const float* const right = rightGains.data() + (misaligned == 3);

    // Results and expectations begin with the same filler, so a sample written before or after the
    // requested range shows up as a difference too.
    Samples mono = before, stereo = before, expectedMono = before, expectedStereo = before;
    // Stereo samples are interleaved while the gains are not: frame 3 takes samples 6 and 7, with
    // left[3] and right[3].
    for (u32 i = 0; i < frames; ++i) {
        expectedMono[start + i] = src[i] * left[i];
        expectedStereo[start + 2 * i] = src[2 * i] * left[i];
        expectedStereo[start + 2 * i + 1] = src[2 * i + 1] * right[i];
    }
    EXPECT_EQ(MultiplyBuffer(&mono[start], src, left, frames), 0);
    EXPECT_EQ(MultiplyStereoBuffer(&stereo[start], src, left, right, frames), 0);
    EXPECT_EQ(mono.GetBits(), expectedMono.GetBits());
    EXPECT_EQ(stereo.GetBits(), expectedStereo.GetBits());
}

TEST(MultiplyBuffer, PackedAndScalarPathsGiveIdenticalSamples) {
    ASSERT_TRUE(gSSESupported);
    std::mt19937 random(1);
    // The order matters: ending with true leaves the global flag as the assertion above found it,
    // for the tests that follow.
    for (const bool packed : {false, true}) {
        gSSESupported = packed;
        // An SSE register holds four floats, so 1 and 31 leave a remainder and 0 must write
        // nothing.
        for (const u32 frames : {0, 1, 4, 8, 12, 31, 32}) {
            for (int misaligned = -1; misaligned < 4; ++misaligned) {
                SCOPED_TRACE(testing::Message() << packed << " " << frames << " " << misaligned);
                ExpectExactProducts(random, frames, misaligned);
            }
        }
    }
}

// Primes, so that a product tells which entries went into it.
constexpr float kFadeIn[] = {2, 3, 5};
constexpr float kFadeOut[] = {7, 11, 13};

TEST(ApplyFadeRegion, FadesAndSilencesWhatLiesInTheBlock) {
    constexpr i32 kMin = std::numeric_limits<i32>::min(), kMax = std::numeric_limits<i32>::max();
    // The fade in begins at fadeInStart and the fade out ends just before fadeOutEnd. With 2 and 6
    // the ramps cover frames 2 to 4 and 3 to 5, so frame 3 gets 3 * 7 = 21 and frame 4 gets 5 * 11
    // = 55. An end before the start makes a silent gap between them instead. The result is 1 when
    // the whole block is silent. The rows with kMin and kMax need position arithmetic that does
    // not overflow.
    const struct {
        const char* why;
        i32 fadeInStart, fadeOutEnd, result;
        std::array<float, 8> gains;
    } rows[] = {
        {"all inside", 1, 7, 0, {0, 2, 3, 5, 7, 11, 13, 0}},
        {"overlapping ramps", 2, 6, 0, {0, 0, 2, 21, 55, 13, 0, 0}},
        {"ramps cut by the block", -2, 10, 0, {5, 1, 1, 1, 1, 1, 1, 7}},
        {"ramps just outside", -3, 11, 0, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"not yet begun", 8, 8, 1, {}},
        {"already over", -9, 0, 1, {}},
        {"gap", 5, 3, 0, {7, 11, 13, 0, 0, 2, 3, 5}},
        {"gap's start", 9, 2, 0, {11, 13, 0, 0, 0, 0, 0, 0}},
        {"gap's end", -1, -5, 0, {3, 5, 1, 1, 1, 1, 1, 1}},
        {"gap ahead", 20, 11, 0, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"inside the gap", 8, 0, 1, {}},
        {"endless sound", kMin, kMax, 0, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"endless gap", kMax, kMin, 1, {}},
    };
    for (const auto& row : rows) {
        for (const i32 channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << row.why << ", channels: " << channels);
            // One more frame at each end, which must stay as it is.
            std::vector<float> first(10 * channels, 1), second = first, expected = first;
            for (i32 i = 0; i < 8 * channels; ++i)
                expected[channels + i] = row.gains[i / channels];

            float* buffers[] = {&first[channels], &second[channels]};
            EXPECT_EQ(ApplyFadeRegion(buffers, 2, channels, 8, row.fadeInStart, row.fadeOutEnd, 3,
                                      kFadeIn, 3, kFadeOut),
                      row.result);
            EXPECT_EQ(first, expected);
            EXPECT_EQ(second, expected);
        }
    }
}

TEST(ApplyFadeRegion, RefusesBadBuffersAfterDoingTheGoodOnes) {
    float sample = 1;
    float* buffers[] = {&sample, nullptr};
    // One frame at position 0 with both bounds at 5 has not begun yet, so a valid call silences
    // it. The ramps have no length, so their tables may be null.
    const auto silence = [](float** buffers, i32 count, i32 channels) {
        return ApplyFadeRegion(buffers, count, channels, 1, 5, 5, 0, nullptr, 0, nullptr);
    };
    EXPECT_EQ(silence(nullptr, 1, 1), E_INVALIDARG);
    EXPECT_EQ(silence(buffers, 0, 1), E_INVALIDARG);
    EXPECT_EQ(silence(buffers, 1, 3), E_INVALIDARG);
    EXPECT_EQ(sample, 1);
    // The null entry is noticed only when its turn comes, after the first buffer has been
    // silenced.
    EXPECT_EQ(silence(buffers, 2, 1), E_INVALIDARG);
    EXPECT_EQ(sample, 0);
}

}  // namespace
}  // namespace Duvi
