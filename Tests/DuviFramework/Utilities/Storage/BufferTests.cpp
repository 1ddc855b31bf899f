/*
 * Tests how buffers round and keep their capacity, what they hold after a failed allocation, and
 * the bounds of fills, accessors and sub-buffers. ExpectCapacities takes one buffer through a list
 * of sizes, so each expected capacity depends on the steps before it. The failure test gets its
 * memory from a global allocator that can be switched to refuse.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "DuviFramework/Utilities/Storage/CountedBuffer.h"
#include "Support/Hex.h"

namespace Duvi {
namespace {

using Support::Hex;

Support::Bytes ContentsOf(const IBuffer& buffer) {
    return {buffer.GetBytes().begin(), buffer.GetBytes().end()};
}

struct Step {
    u32 size;
    u32 capacity;
};

template <u32 G, i32 S>
void ExpectCapacities(std::initializer_list<Step> steps) {
    BufferT<G, S> buffer;
    for (const auto [size, capacity] : steps) {
        SCOPED_TRACE(testing::Message() << "G " << G << ", S " << S << ", size " << size);
        EXPECT_EQ(buffer.SetSize(size), size);
        EXPECT_EQ(buffer.GetCapacity(), capacity);
        // Storage exists exactly when the capacity isn't zero, even if the size is 0.
        EXPECT_EQ(buffer.GetData() == nullptr, capacity == 0);
    }
}

TEST(Buffer, GrowsInStepsAndKeepsItsSlack) {
    // Size 72 leaves 128 of 200 bytes unused, just within the slack, so they stay. Size 71 would
    // leave 129, so the storage shrinks.
    ExpectCapacities<1, 128>({{200, 200}, {72, 200}, {71, 71}, {0, 71}});
    ExpectCapacities<1, 0>({{10, 10}, {9, 9}, {0, 0}});
    ExpectCapacities<4, 0>({{5, 8}, {6, 8}, {4, 4}});
    ExpectCapacities<400, 0>({{401, 800}, {400, 400}});
    // 8193 rounds up to 12288. Size 8192 leaves 4096 unused, which is allowed; 4095 leaves 8193
    // and shrinks to one step.
    ExpectCapacities<4096, 4096>({{1, 4096}, {8193, 12288}, {8192, 12288}, {4095, 4096}});
    // With a slack of -1, SetSize keeps the storage even at size 0.
    ExpectCapacities<4096, -1>({{9000, 12288}, {0, 12288}});
    ExpectCapacities<8192, 6400>({{8193, 16384}, {8193, 16384}, {1, 8192}, {1, 8192}, {0, 0}});

    BufferT<4096, -1> buffer;
    EXPECT_EQ(buffer.Allocate(9000), 9000u);
    // Allocate doesn't keep larger storage as SetSize does: the capacity falls from 12288 to a
    // single step.
    EXPECT_EQ(buffer.Allocate(1), 1u);
    EXPECT_EQ(buffer.GetCapacity(), 4096u);
    EXPECT_EQ(buffer.Allocate(0), 0u);
    EXPECT_EQ(buffer.GetData(), nullptr);
}

TEST(Buffer, KeepsAReserveOnlyWithinItsSlack) {
    EXPECT_EQ(LExactBuffer::Create(10, 100, false)->GetCapacity(), 10u);
    // A reserve of 138 leaves 128 bytes unused and is kept. At 139 it is one too many and is
    // dropped entirely.
    EXPECT_EQ(CreateBuffer(10, 138, false)->GetCapacity(), 138u);
    EXPECT_EQ(CreateBuffer(10, 139, false)->GetCapacity(), 10u);
}

class ScarceAllocator final : public IAllocator {
public:
    // Goes through Realloc, so the switch governs both.
    void* Alloc(u32 size) override { return Realloc(nullptr, size); }
    void* AllocZeroed(u32, u32) override { return nullptr; }
    void* Realloc(void* block, u32 size) override {
        return exhausted ? nullptr : GetSystemAllocator()->Realloc(block, size);
    }
    void Free(void* block) override { GetSystemAllocator()->Free(block); }

    // Shared by each buffer on this allocator, so a test sets it before its first allocation.
    bool exhausted = false;
} gScarceAllocator;

IAllocator* GetScarceAllocator() {
    return &gScarceAllocator;
}

TEST(Buffer, ReportsNoSizeThatItDoesNotHave) {
    BufferT<4, 0, 8, char*, &GetScarceAllocator> buffer;
    gScarceAllocator.exhausted = false;
    buffer.SetSize(8);
    buffer.FillBytes(1, 0, -1);
    // Rounding this size up to a multiple of 4 would wrap to 0.
    EXPECT_THROW(buffer.SetSize(0xFFFFFFFF), std::bad_alloc);

    gScarceAllocator.exhausted = true;
    EXPECT_THROW(buffer.SetSize(9), std::bad_alloc);
    EXPECT_EQ(ContentsOf(buffer), Hex("0101010101010101"));
    // Shrinking succeeds although Realloc returns null, because the old block still holds the two
    // bytes.
    EXPECT_EQ(buffer.SetSize(2), 2u);
    EXPECT_EQ(ContentsOf(buffer), Hex("0101"));
    // Unlike SetSize, a failed Allocate loses the old contents and leaves the buffer empty.
    EXPECT_THROW(buffer.Allocate(100), std::bad_alloc);
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
}

TEST(Buffer, FillsAndAccessorsStayInsideIt) {
    const auto buffer = CreateBuffer(5, 0, true);
    // A count of -1 fills as many whole words as fit: 01 02 01 02, with the fifth byte untouched.
    // Offsets are in bytes, so the next word lands on bytes 1 and 2.
    EXPECT_EQ(buffer->FillWords(0x0201, 0, -1), 0);
    EXPECT_EQ(buffer->FillWords(0x0403, 1, 1), 0);
    EXPECT_EQ(buffer->FillBytes(9, 5, -1), 0);
    EXPECT_EQ(buffer->FillBytes(9, 6, -1), E_INVALIDARG);
    EXPECT_EQ(buffer->FillBytes(9, 4, 2), E_INVALIDARG);
    // Offset plus length wraps in 32 bits, here to 1 and in the next call to 2.
    EXPECT_EQ(buffer->FillBytes(9, 0xFFFFFFFF, 2), E_INVALIDARG);
    EXPECT_EQ(buffer->FillWords(9, 4, 0x7FFFFFFF), E_INVALIDARG);
    EXPECT_EQ(ContentsOf(*buffer), Hex("01 03 04 02 00"));

    EXPECT_NE(buffer->GetBytePtrAt(4), nullptr);
    EXPECT_NE(buffer->GetUInt32PtrAt(1), nullptr);
    for (const u32 offset : {5u, 0xFFFFFFFFu})
        EXPECT_EQ(buffer->GetBytePtrAt(offset), nullptr);
    // Four bytes from offset 2 would end at 6, past the size of 5. 0xFFFFFFFD + 4 wraps to 1.
    for (const u32 offset : {2u, 0xFFFFFFFDu})
        EXPECT_EQ(buffer->GetUInt32PtrAt(offset), nullptr);
}

TEST(Buffer, ASubBufferIsPaddedWithZerosAndACopyHasNoSlack) {
    const auto buffer = CreateBuffer(4, 100, false);
    std::ranges::copy(Hex("01 02 03 04"), buffer->GetWritableBytes().begin());
    EXPECT_EQ(ContentsOf(*buffer->CreateSubBuffer(2, 1)), Hex("02 03"));
    // Only two bytes remain from offset 2; zeros fill the rest.
    EXPECT_EQ(ContentsOf(*buffer->CreateSubBuffer(4, 2)), Hex("03 04 00 00"));
    EXPECT_EQ(ContentsOf(*buffer->CreateSubBuffer(2, 0xFFFFFFFF)), Hex("00 00"));

    const ConstRCPtr<LIBuffer> copy(buffer->CreateCopy());
    EXPECT_EQ(ContentsOf(*copy), Hex("01 02 03 04"));
    EXPECT_EQ(copy->GetCapacity(), 4u);
}

}  // namespace
}  // namespace Duvi
