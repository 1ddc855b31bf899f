#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "DuviFramework/Utilities/Storage/ReuseAllocator.h"
#include "Support/HeapCalls.h"
#include "Support/Threads.h"

namespace Duvi {
namespace {

struct alignas(32) Item {
    std::array<u8, 64> bytes;
};

class ObjectPool : public testing::Test {
protected:
    Item* Allocate() { return static_cast<Item*>(pool.Allocate(sizeof(Item))); }

    ReuseAllocator<Item, 16> pool{true};
};

TEST_F(ObjectPool, ReusesTheMostRecentlyFreedSlotFirst) {
    Item* const a = Allocate();
    Item* const b = Allocate();
    Item* const c = Allocate();
    pool.Free(a);
    pool.Free(c);
    EXPECT_EQ(std::ranges::count(a->bytes, 0x7D), 64);

    EXPECT_EQ(Allocate(), c);
    EXPECT_EQ(Allocate(), a);
    EXPECT_NE(Allocate(), b);
    EXPECT_EQ(pool.GetSlotCount(), 4u);
}

TEST_F(ObjectPool, ForeignBlocksGoToTheHeap) {
    std::ignore = Allocate();
    pool.Free(pool.Allocate(sizeof(Item) + 1));
    pool.Free(::operator new(sizeof(Item)));
    pool.Free(nullptr);
    EXPECT_EQ(pool.GetSlotCount(), 1u);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
}

TEST_F(ObjectPool, GrowsInFewSteps) {
    const auto fill = [this] {
        for (int i = 0; i < 10'000; ++i)
            Allocate();
    };
    EXPECT_LT(Support::CountHeapCalls(fill), 100);
    EXPECT_EQ(pool.GetSlotCount(), 10'000u);
}

TEST(AlignedPool, SuitsAClassThatNeedsMoreThanTheHeapGives) {
    struct alignas(16) Vector {
        std::array<float, 4> lanes;
    };
    // The 32-bit heap aligns to 8, so some of these would be right by chance.
    std::vector<std::unique_ptr<ReuseAllocator<Vector, 1>>> pools(64);
    for (auto& pool : pools) {
        pool = std::make_unique<ReuseAllocator<Vector, 1>>(false);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(pool->Allocate(sizeof(Vector))) % 16, 0u);
    }
}

TEST_F(ObjectPool, NeverGivesOneSlotToTwoThreads) {
    constexpr int kThreads = 4;
    constexpr u32 kHeldAtOnce = 300;
    Support::RunOnThreads(kThreads, [&](int thread) {
        std::vector<Item*> held(kHeldAtOnce);
        for (int round = 0; round < 50; ++round) {
            for (Item*& item : held) {
                item = Allocate();
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(item) % alignof(Item), 0u);
                item->bytes.fill(static_cast<u8>(thread));
            }
            for (Item* item : held) {
                ASSERT_EQ(std::ranges::count(item->bytes, thread), 64);
                pool.Free(item);
            }
        }
    });
    EXPECT_LE(pool.GetSlotCount(), kThreads * kHeldAtOnce);
    EXPECT_EQ(pool.GetFreeCount(), pool.GetSlotCount());
}

}  // namespace
}  // namespace Duvi
