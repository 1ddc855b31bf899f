/*
 * Checks ByteReader's reads in both byte orders, and that a read too long for the input leaves the
 * position alone.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "DuviFramework/Utilities/Storage/ByteReader.h"
#include "Support/GuardedBuffer.h"
#include "Support/Hex.h"

namespace Duvi {
namespace {

TEST(ByteReader, ReadsUnalignedNumbersInBothByteOrders) {
    const Support::GuardedBuffer input(Support::Hex("ff 01020384 81020304 8506"));
    ByteReader reader(input.Get());
    EXPECT_TRUE(reader.Skip(1));
    // The leading ff puts the numbers at odd offsets. Peek doesn't advance, so the Read after it
    // starts at the same 01.
    EXPECT_EQ(reader.Peek<u16>(), 0x0201);
    EXPECT_EQ(reader.Read<u32>(), 0x84030201u);
    EXPECT_EQ(reader.ReadBigEndian<u32>(), 0x81020304u);
    EXPECT_EQ(reader.ReadBigEndian<u16>(), 0x8506);
    EXPECT_TRUE(reader.IsAtEnd());
}

TEST(ByteReader, ReadThatDoesNotFitConsumesNothing) {
    const Support::GuardedBuffer input(Support::Hex("01 02 03"));
    ByteReader reader(input.Get());
    EXPECT_FALSE(reader.Read<u32>());
    EXPECT_FALSE(reader.ReadBigEndian<u32>());
    EXPECT_FALSE(reader.ReadBytes(4));
    // Adding SIZE_MAX to a pointer would wrap around.
    EXPECT_FALSE(reader.Skip(SIZE_MAX));
    EXPECT_EQ(reader.GetRest().size(), 3u);
}

}  // namespace
}  // namespace Duvi
