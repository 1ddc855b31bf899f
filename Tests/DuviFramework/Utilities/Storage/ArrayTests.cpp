/*
 * Runs one set of typed tests over Array, ArrayBuffer and BufferAsArray, then tests what sets each
 * class apart: which failures throw, what new items contain and how much storage is kept. The
 * typed fixture fills its array with 7, 8 and 9 before each test. Results are read back through
 * the iterators into a vector and compared as a whole.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DuviFramework/Tracked.h"
#include "DuviFramework/Utilities/Storage/Array.h"
#include "DuviFramework/Utilities/Storage/ArrayBuffer.h"
#include "DuviFramework/Utilities/Storage/BufferAsArray.h"
#include "DuviFramework/Utilities/Storage/GUIDComparable.h"
#include "DuviFramework/Utilities/Storage/StringArrayT.h"

namespace Duvi {
namespace {

using Items = std::vector<u8>;

// The loop ends only when the two iterators are equal, so both must come from the same array and
// run in the same direction.
Items Walk(ConstIterator<u8> from, const ConstIterator<u8>& to) {
    Items items;
    for (; from != to; ++from)
        items.push_back(*from);
    return items;
}

Items ItemsOf(const IArray<u8>& array) {
    return Walk(array.ConstBegin(), array.ConstEnd());
}

void Fill(IArray<u8>& array) {
    // AppendItem returns the index of the new item, unlike InsertItem, which returns the count.
    // Item 7 gives 0 and item 9 gives 2, so the array must be empty at the start.
    for (const u8 item : {7, 8, 9})
        EXPECT_EQ(array.AppendItem(item), item - 7);
}

template <class ArrayType>
class AnyArray : public testing::Test {
protected:
    AnyArray() { Fill(array); }

    ArrayType array;
};
using ArrayTypes = testing::Types<Array<u8>, ArrayBuffer<u8>, BufferAsArray<u8>>;
TYPED_TEST_SUITE(AnyArray, ArrayTypes);

TYPED_TEST(AnyArray, WalksBothWaysAndNeverPastItsEnds) {
    // The base class depends on the template argument, so its member is found only through this.
    auto& array = this->array;
    EXPECT_EQ(ItemsOf(array), (Items{7, 8, 9}));
    EXPECT_EQ(Walk(array.ConstRBegin(), array.ConstREnd()), (Items{9, 8, 7}));
    // Steps beyond an end must stop there. The largest i32 checks that position plus steps doesn't
    // overflow on the way.
    for (const i32 steps : {5, 0x7FFFFFFF}) {
        EXPECT_EQ(array.Advance(array.GetBeginPosition(), -steps), array.GetREndPosition());
        EXPECT_EQ(array.Advance(array.GetBeginPosition(), steps), array.GetEndPosition());
    }

    EXPECT_EQ(array.RemoveAll(), 0);
    // The OR is 0 only if each position is 0, so one comparison covers them all.
    EXPECT_EQ(array.GetBeginPosition() | array.GetEndPosition() | array.GetRBeginPosition() |
                  array.GetREndPosition() | array.Advance(0, -3) | array.Advance(0, 3),
              0u);
}

TYPED_TEST(AnyArray, EditsReturnTheNewCount) {
    auto& array = this->array;
    u8 removed = 0;
    EXPECT_EQ(array.InsertItem(1, 5), 4);
    // Swap returns 0 and not a count. It turns 7 5 8 9 into 9 5 8 7.
    EXPECT_EQ(array.Swap(0, 3), 0);
    EXPECT_EQ(ItemsOf(array), (Items{9, 5, 8, 7}));
    EXPECT_EQ(array.RemoveItem(1, removed), 3);
    EXPECT_EQ(removed, 5);
    EXPECT_EQ(array.RemoveLastItem(removed), 2);
    EXPECT_EQ(removed, 7);
    EXPECT_EQ(array.RemoveItems(0, 1), 1);
    EXPECT_EQ(ItemsOf(array), Items{8});
}

TYPED_TEST(AnyArray, ARangeOutsideItChangesNothing) {
    auto& array = this->array;
    EXPECT_EQ(array.Swap(1, 3), E_INVALIDARG);
    EXPECT_EQ(array.InsertItem(4, 1), E_INVALIDARG);
    EXPECT_EQ(array.InsertItems(4, 1), E_INVALIDARG);
    // The index is checked even when there is nothing to insert.
    EXPECT_EQ(array.InsertItems(4, 0), E_INVALIDARG);
    EXPECT_EQ(array.RemoveItems(2, 2), E_INVALIDARG);
    // 2 + 0xFFFFFFFF wraps to 1 in 32 bits, so a check of the sum alone would let this through.
    EXPECT_EQ(array.RemoveItems(2, 0xFFFFFFFF), E_INVALIDARG);
    // With a valid index, a count that can't be stored throws instead of returning an error. 3 +
    // 0xFFFFFFFF would wrap to 2.
    EXPECT_THROW(array.InsertItems(1, 0xFFFFFFFF), std::bad_alloc);
    EXPECT_THROW(array.SetCount(0x80000000), std::bad_alloc);
    EXPECT_EQ(ItemsOf(array), (Items{7, 8, 9}));
}

TYPED_TEST(AnyArray, TakesItselfAndItsOwnItemsAsArguments) {
    auto& array = this->array;
    // The argument may lie in the storage that the insertion moves, yet the 9 must arrive intact.
    EXPECT_EQ(array.InsertItem(0, array.At(2)), 4);
    EXPECT_EQ(array.Assign(array), 4);
    EXPECT_EQ(array.AppendArray(array), 8);
    EXPECT_EQ(ItemsOf(array), (Items{9, 7, 8, 9, 9, 7, 8, 9}));

    Array<u8> other;
    Fill(other);
    EXPECT_EQ(array.Assign(other), 3);
    EXPECT_EQ(ItemsOf(array), (Items{7, 8, 9}));
}

TEST(Array, ThrowsForAnItemThatIsNotThere) {
    Array<u8> array;
    u8 removed = 1;
    EXPECT_THROW(array.RemoveLastItem(removed), std::out_of_range);
    Fill(array);
    EXPECT_EQ(MessageOf<std::out_of_range>([&] { array.GetAt(3); }), "invalid vector subscript");
    EXPECT_THROW(array.GetConstAt(3), std::out_of_range);
    EXPECT_THROW(array.RemoveItem(3, removed), std::out_of_range);
    EXPECT_EQ(removed, 1);
    // Here an index equal to the count is refused even for zero items; ArrayBuffer accepts that,
    // as its own test shows.
    EXPECT_EQ(array.RemoveItems(3, 0), E_INVALIDARG);
    EXPECT_EQ(array.SetCount(0), 0);
    EXPECT_EQ(array.GetData(), nullptr);
}

TEST(Array, NewGuidsAreZeroAndEveryByteCounts) {
    Array<GUIDComparable> guids;
    guids.SetCount(2);
    EXPECT_TRUE(guids.At(0) == GUIDComparable(GUID{}));
    // This is the last byte of the GUID, so a comparison that stopped early would miss it.
    guids.At(1).Data4[7] = 1;
    EXPECT_FALSE(guids.At(0) == guids.At(1));
}

TEST(ArrayBuffer, NewItemsAreZeroEvenInKeptStorage) {
    ArrayBuffer<u8, 16, 1600> array;
    Fill(array);
    EXPECT_EQ(array.InsertItems(1, 2), 5);
    EXPECT_EQ(ItemsOf(array), (Items{7, 0, 0, 8, 9}));
    array.SetCount(1);
    // Shrinking to 1 kept the storage, with the old 8 and 9 still in it. Growing again has to
    // clear them.
    array.SetCount(5);
    EXPECT_EQ(ItemsOf(array), (Items{7, 0, 0, 0, 0}));

    u8 removed = 1;
    EXPECT_EQ(array.RemoveItem(5, removed), E_INVALIDARG);
    EXPECT_EQ(array.RemoveItems(99, 0), 5);
}

TEST(ArrayBuffer, StepAndSlackCountItems) {
    ArrayBuffer<u32, 100, 1600> array;
    // Capacity grows in steps of 100 items, so 1601 becomes 1700. A count of 100 leaves 1600
    // unused, just within the slack; 99 leaves 1601, and the storage shrinks to 100.
    array.SetCount(1601);
    EXPECT_EQ(array.GetCapacity(), 1700u);
    array.SetCount(100);
    EXPECT_EQ(array.GetCapacity(), 1700u);
    array.SetCount(99);
    EXPECT_EQ(array.GetCapacity(), 100u);
    // At four bytes each, these items would need 0x100000004 bytes, which wraps to 4 in 32 bits.
    EXPECT_THROW(array.SetCount(0x40000001), std::bad_alloc);
}

TEST(BufferAsArray, ChangesTheSharedBufferAndZeroesOnlyANewOne) {
    const auto buffer = LExactBuffer::Create(0, 0, false);
    BufferAsArray<u8> view(buffer);
    Fill(view);
    // The two new items aren't cleared: 8 and 9 move to indexes 3 and 4, and their old bytes
    // remain at 1 and 2.
    EXPECT_EQ(view.InsertItems(1, 2), 5);
    // Source and target are views of one buffer, so assigning must not empty the target first.
    EXPECT_EQ(view.Assign(BufferAsArray<u8>(buffer)), 5);
    EXPECT_EQ(ItemsOf(BufferAsArray<u8>(buffer)), (Items{7, 8, 9, 8, 9}));

    BufferAsArray<u8> fresh;
    EXPECT_EQ(fresh.InsertItems(1, 0), E_INVALIDARG);
    EXPECT_EQ(fresh.SetCount(2), 2);
    EXPECT_EQ(ItemsOf(fresh), (Items{0, 0}));
}

TEST(StringArray, FindsFromAStartWithOrWithoutCase) {
    WideStringArray names;
    for (const wchar_t* name : {L"Gain", L"", L"gain"})
        names.AppendItem(name);
    // Find returns the index of the first whole match at or after the start, or -1. From 1, "GAIN"
    // without case passes over index 0 and gives 2. A start equal to the count finds nothing.
    EXPECT_EQ(names.Find(L"gain", true, 0), 2);
    EXPECT_EQ(names.Find(L"gain", false, 0), 0);
    EXPECT_EQ(names.Find(L"GAIN", false, 1), 2);
    EXPECT_EQ(names.Find(L"", true, 0), 1);
    EXPECT_EQ(names.Find(L"gai", false, 0), -1);
    EXPECT_EQ(names.Find(L"gain", true, 3), -1);
}

}  // namespace
}  // namespace Duvi
