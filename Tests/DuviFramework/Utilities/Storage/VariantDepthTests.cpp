#include "DuviFramework/Utilities/Storage/VariantSamples.h"
#include "DuviFramework/Utilities/Storage/Variants/VariantPools.h"
#include "Support/NestedVariants.h"
#include "Support/Threads.h"

namespace Duvi {
namespace {

using Support::NestedBase;
using Support::NestedFast;

// The stack for which the supported depth is promised: 1 MiB for 32-bit code.
constexpr u32 kSmallStack = sizeof(void*) * 256 * 1024;

// Far beyond any depth that an operation other than destruction could take.
constexpr u32 kFarTooDeep = 100'000;

u32 CountLiveContents() {
    return gVariantContentsPool.GetSlotCount() - gVariantContentsPool.GetFreeCount();
}

TEST(VariantDepth, ValuesOfAnyDepthAreDestroyedOnASmallStack) {
    const u32 liveAtStart = CountLiveContents();
    Support::RunWithStackOf(kSmallStack, [] {
        const VariantBase base = NestedBase(kFarTooDeep);
        const VariantEx ex(base);
        VariantFast fast = NestedFast(kFarTooDeep);
        const VariantFast sharer = fast;

        // A level that another value still holds outlives the levels around it.
        VariantFast middle;
        middle = fast;
        for (u32 level = 0; level < kFarTooDeep / 2; ++level)
            middle = middle.GetAt(0);
        fast = VariantFast(&middle, 1);
        VariantFast wire;
        ASSERT_EQ(ReadInto(wire, Wire::Array({Wire::NestedArrays(63), Ints({1, 2})})), 0);
        wire.GetAt(0, wire);
        ASSERT_EQ(fast.AppendItem(wire), 1);
    });
    EXPECT_EQ(CountLiveContents(), liveAtStart);
}

TEST(VariantDepth, EveryOperationTakesTheSupportedDepthOnASmallStack) {
    Support::RunWithStackOf(kSmallStack, [] {
        const VariantBase base = NestedBase(kSupportedVariantDepth);
        const VariantBase other = NestedBase(kSupportedVariantDepth, Wire::Int32(1));
        const VariantEx ex(base);
        const VariantEx otherEx(other);
        const VariantFast built = NestedFast(kSupportedVariantDepth);
        const VariantFast otherFast(other);

        // They differ only at the bottom, so every comparison goes all the way down.
        EXPECT_TRUE(base < other);
        EXPECT_FALSE(other < base);
        EXPECT_TRUE(ex < otherEx);
        EXPECT_EQ(otherEx.Compare(ex), 1);
        EXPECT_EQ(built.Compare(otherFast), -1);
        EXPECT_FALSE(built == otherFast);
        EXPECT_FALSE(otherFast < built);

        VariantFast converted(base);
        EXPECT_TRUE(converted == built);
        EXPECT_EQ(converted.Compare(built), 0);
        VariantFast clone = built;
        clone.MakeContentsPrivate();
        EXPECT_TRUE(clone == built);
        EXPECT_EQ(Written(built), Written(base));
        VariantBase back;
        EXPECT_TRUE(built.CopyTo(back) == base);
        EXPECT_FALSE(built.ToString().IsEmpty());
        EXPECT_FALSE(ex.FormatValue().IsEmpty());
    });
}

}  // namespace
}  // namespace Duvi
