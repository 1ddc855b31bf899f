#include <atomic>
#include <memory_resource>
#include <new>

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
        VariantFast middle = fast;
        for (u32 level = 0; level < kFarTooDeep / 2; ++level)
            middle = middle.GetAt(0);
        fast = VariantFast(&middle, 1);

        // Elements that were unpacked from wire form go as the others do.
        const VariantFast wire = Read<VariantFast>(
            Wire::Array({Wire::NestedArrays(kMaxVariantDepth - 1), Ints({1, 2})}));
        ASSERT_EQ(fast.AppendItem(wire.GetAt(0)), 1);
    });
    EXPECT_EQ(CountLiveContents(), liveAtStart);
}

// Refuses every request, and counts them. It is the default resource while it lives.
class FailingDefaultResource : public std::pmr::memory_resource {
public:
    FailingDefaultResource() : mPrevious(std::pmr::set_default_resource(this)) {}
    ~FailingDefaultResource() override { std::pmr::set_default_resource(mPrevious); }

    std::atomic<int> requests = 0;

private:
    void* do_allocate(std::size_t, std::size_t) override {
        ++requests;
        throw std::bad_alloc();
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const memory_resource& other) const noexcept override {
        return &other == this;
    }

    std::pmr::memory_resource* const mPrevious;
};

// Destruction asks for no memory, so it can't run short of it, and a host's default resource has
// no say in it.
TEST(VariantDepth, ValuesOfAnyDepthAreDestroyedWithoutMemory) {
    const u32 liveAtStart = CountLiveContents();
    FailingDefaultResource resource;
    Support::RunWithStackOf(kSmallStack, [] {
        VariantFast value = NestedFast(kFarTooDeep);
        const VariantFast wire = Read<VariantFast>(Wire::Array({Ints({1, 2})}));
        ASSERT_EQ(value.AppendItem(wire.GetAt(0)), 1);
    });
    EXPECT_EQ(resource.requests, 0);
    EXPECT_EQ(CountLiveContents(), liveAtStart);
}

TEST(VariantDepth, DestroyingAnArrayLeavesTheLevelsThatOthersHoldWhole) {
    const VariantFast kept = NestedFast(3);
    VariantFast around(&kept, 1);
    VariantFast aroundThat(&around, 1);
    aroundThat.Clear();
    around.Clear();
    EXPECT_EQ(Written(kept), Wire::NestedArrays(3));
}

// Deserialize takes no value deeper than the limit, and IsTooDeep finds that depth in any class.
TEST(VariantDepth, IsTooDeepCountsEveryArrayUpToTheLimit) {
    const VariantFast packed = Read<VariantFast>(Wire::NestedArrays(kMaxVariantDepth));
    VariantFast aroundPacked;
    aroundPacked.AppendItem(packed);
    VariantFast besidePacked;
    besidePacked.AppendItem(VariantFast(1));
    besidePacked.AppendItem(Read<VariantFast>(Wire::NestedArrays(kMaxVariantDepth - 1)));

    const struct {
        const char* why;
        const IVariant& value;
        bool isTooDeep;
    } cases[] = {
        {"a scalar", VariantFast(7), false},
        {"the empty array", NestedFast(1), false},
        {"the deepest in wire form", packed, false},
        {"one array around it", aroundPacked, true},
        {"the deepest beside a scalar", besidePacked, false},
        {"the deepest built", NestedFast(kMaxVariantDepth), false},
        {"one level more", NestedFast(kMaxVariantDepth + 1), true},
        {"far too deep", NestedFast(kFarTooDeep), true},
        {"a plain value, the deepest", NestedBase(kMaxVariantDepth, Wire::Int32(1)), false},
        {"a plain value, one more", NestedBase(kMaxVariantDepth + 1), true},
        {"a plain value, far too deep", NestedBase(kFarTooDeep), true},
        {"a text value, one more", VariantEx(NestedBase(kMaxVariantDepth + 1)), true},
        {"a text value, far too deep", VariantEx(NestedBase(kFarTooDeep)), true},
    };
    for (const auto& [why, value, isTooDeep] : cases) {
        SCOPED_TRACE(why);
        EXPECT_EQ(IsTooDeep(value), isTooDeep);
    }
}

// A value that is to lie inside other arrays has that many levels fewer to itself.
TEST(VariantDepth, IsTooDeepCountsTheArraysAroundAValue) {
    const struct {
        const char* why;
        const IVariant& value;
        u32 levelsAround;
        bool isTooDeep;
    } cases[] = {
        {"built", NestedFast(kMaxVariantDepth - 2), 2, false},
        {"built, one level more", NestedFast(kMaxVariantDepth - 1), 2, true},
        {"in wire form", Read<VariantFast>(Wire::NestedArrays(kMaxVariantDepth - 2)), 2, false},
        {"in wire form, one level more",
         Read<VariantFast>(Wire::NestedArrays(kMaxVariantDepth - 1)), 2, true},
        {"a plain value", NestedBase(kMaxVariantDepth - 2), 2, false},
        {"a plain value, one level more", NestedBase(kMaxVariantDepth - 1), 2, true},
        {"a scalar at the limit", VariantFast(7), kMaxVariantDepth, false},
        {"an array at the limit", NestedFast(1), kMaxVariantDepth, true},
        {"a scalar beyond it", VariantBase(), kMaxVariantDepth + 1, true},
    };
    for (const auto& [why, value, levelsAround, isTooDeep] : cases) {
        SCOPED_TRACE(why);
        EXPECT_EQ(IsTooDeep(value, levelsAround), isTooDeep);
    }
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
        EXPECT_TRUE(IsTooDeep(built));
    });
}

}  // namespace
}  // namespace Duvi
