/*
 * Tests how DeviceIdentifier reads, changes and compares a value of twelve signed 32-bit words.
 * Words 0 to 3 hold the product GUID, 4 and 5 the vendor and product IDs, 6 to 9 the instance
 * GUID, and 10 and 11 the location and index. Tests build the value in serialized form and compare
 * what is written back, so a change to an unrelated word is noticed too. Others cover GUIDs that
 * carry the separate fields packed inside them.
 */
#include "DuviFramework/Utilities/Storage/DeviceIdentifier.h"
#include "DuviFramework/Utilities/Storage/VariantSamples.h"
#include "Support/HeapCalls.h"

namespace Duvi {
namespace {

const Bytes kZeros = Wire::Array(std::vector(12, Wire::Int32(0)));
// Word 10 is negative so that a sign extension would spoil the location's upper half. Word 11 is
// split: 0x000C ends the location and 0x000D is the index.
const Bytes kCounting = Ints({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -11, 0x000C000D});

TEST(DeviceIdentifier, AnythingButTwelveSignedWordsBecomesZeros) {
    EXPECT_EQ(Written(DeviceIdentifier()), kZeros);
    EXPECT_EQ(Written(DeviceIdentifier(Read(kCounting))), kCounting);

    std::vector lastUnsigned(12, Wire::Int32(1));
    // Only the type of the last number differs, and that is enough to reject the array.
    lastUnsigned.back() = Number(7, 1u);
    for (const Bytes& form : {Wire::Empty(), Wire::Int32(1), Wire::Array(lastUnsigned),
                              Wire::Array(std::vector(11, Wire::Int32(1))),
                              Wire::Array(std::vector(13, Wire::Int32(1)))}) {
        // Reading straight into the class keeps the malformed value, and IsValid reports it.
        // Constructing from a read value replaces it with zeros.
        EXPECT_FALSE(Read<DeviceIdentifier>(form).IsValid());
        EXPECT_EQ(Written(DeviceIdentifier(Read(form))), kZeros);
    }
}

TEST(DeviceIdentifier, FieldsAreReadWithoutTheHeap) {
    const DeviceIdentifier id(Read(kCounting));
    GUID product, instance;
    std::tuple<bool, u32, u32, u64, u16> fields;
    EXPECT_EQ(Support::CountHeapCalls([&] {
                  id.GetProductGUID(product);
                  id.GetInstanceGUID(instance);
                  fields = {id.IsValid(), id.GetVendorID(), id.GetProductID(),
                            id.GetInstanceLocation(), id.GetInstanceIndex()};
              }),
              0);
    EXPECT_EQ(fields, std::tuple(true, 5u, 6u, 0x000C'FFFFFFF5ull, u16{0xD}));
    // The text follows the bytes in memory, so the word 1 appears as 01000000.
    EXPECT_EQ(GUIDToHexString(product), "01000000020000000300000004000000");
    EXPECT_EQ(GUIDToHexString(instance), "0700000008000000090000000A000000");
    EXPECT_EQ(id.GetProductGUIDString(), L"01000000020000000300000004000000");
}

TEST(DeviceIdentifier, WritingAFieldMendsAMalformedValue) {
    auto id = Read<DeviceIdentifier>(Ints({1, 2}));
    EXPECT_EQ(id.GetInstanceLocation(), 0u);
    // The setter first brings the value to twelve words and keeps the 1 and 2 that were there. The
    // missing digits of the text count as zeros.
    id.SetInstanceGUID(L"07");
    EXPECT_EQ(Written(id), Ints({1, 2, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0}));
}

TEST(DeviceIdentifier, PackedProductGUIDCarriesTheUsbIds) {
    const auto getIds = [](i32 first, u32 last) {
        const DeviceIdentifier id(
            Read(Ints({first, 1, 2, static_cast<i32>(last), 7, 8, 0, 0, 0, 0, 0, 0})));
        return std::pair(id.GetVendorID(), id.GetProductID());
    };
    // The IDs come from inside the GUID only when both its first and its last word match.
    // Otherwise words 4 and 5, here 7 and 8, are used.
    EXPECT_EQ(getIds(0x04030201, 0xADFBCADE), std::pair(1u, 2u));
    EXPECT_EQ(getIds(0x04030201, 0), std::pair(7u, 8u));
    EXPECT_EQ(getIds(0, 0xADFBCADE), std::pair(7u, 8u));

    DeviceIdentifier id(Read(kCounting));
    // Either letter case is accepted, the pair "0g" gives 0 and missing digits are zeros. Setting
    // the product GUID also clears the separate IDs, which were 5 and 6.
    id.SetProductGUID(L"ff000000Fe0000000g00000001");
    EXPECT_EQ(Written(id), Ints({255, 254, 0, 1, 0, 0, 7, 8, 9, 10, -11, 0x000C000D}));
}

TEST(DeviceIdentifier, PackedInstanceGUIDStaysInStepWhileItAgrees) {
    DeviceIdentifier id;
    id.SetInstanceGUID(L"0000000000000000AABBCCDDEEFF1234");
    // After eight zero bytes, the next six are the location and the last two the index, so setting
    // this GUID sets both fields.
    EXPECT_EQ(id.GetInstanceLocation(), 0xAABBCCDDEEFFu);
    EXPECT_EQ(id.GetInstanceLocationString(), L"FF:EE:DD:CC:BB:AA");
    EXPECT_EQ(id.GetInstanceIndexString(), L"1234");

    id.SetInstanceIndex(0x5678);
    EXPECT_EQ(id.GetInstanceGUIDString(), L"0000000000000000AABBCCDDEEFF5678");
    // The low word comes first. Only the lower 16 bits of the high word belong to the location, so
    // FFFF is dropped.
    id.SetInstanceLocation(0x03040506, 0xFFFF0102);
    EXPECT_EQ(id.GetInstanceGUIDString(), L"00000000000000000102030405065678");
    EXPECT_EQ(id.GetInstanceLocation(), 0x010203040506u);

    // This GUID isn't unpacked, and the index stays 0x5678. GUID and fields now disagree, so the
    // setters below change only words 10 and 11.
    id.SetInstanceGUID(L"00000000000000000000000000010001");
    EXPECT_EQ(id.GetInstanceIndex(), 0x5678);
    id.SetInstanceLocation(9, 0);
    id.SetInstanceIndex(8);
    EXPECT_EQ(Written(id), Ints({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01000100, 9, 8}));
}

TEST(DeviceIdentifier, OtherInstanceGUIDsHaveNothingToDoWithTheLocation) {
    DeviceIdentifier id;
    id.SetInstanceGUID(L"0000000000000001AABBCCDDEEFF1234");
    EXPECT_EQ(id.GetInstanceLocation(), 0u);
    // The GUID's tail is zero, like the fields, but its first half isn't, so setting the index
    // must not touch it.
    id.SetInstanceGUID(L"0000000000000001");
    id.SetInstanceIndex(1);
    EXPECT_EQ(id.GetInstanceGUIDString(), L"00000000000000010000000000000000");
}

TEST(DeviceIdentifier, DescriptionsAreCopiedButNotCompared) {
    DeviceIdentifier id(Read(kCounting));
    id.SetName(L"name");
    id.SetIPAddress(1);
    id.SetPort(2);
    id.SetVendorName(L"vendor");
    id.SetProductName(L"product");
    DeviceIdentifier assigned;
    assigned = id;
    for (const DeviceIdentifier& copy : {DeviceIdentifier(id), assigned}) {
        EXPECT_EQ(Written(copy), kCounting);
        EXPECT_EQ(copy.GetName() + copy.GetVendorName() + copy.GetProductName(),
                  L"namevendorproduct");
        EXPECT_EQ(std::pair(copy.GetIPAddress(), copy.GetPort()), std::pair(1u, 2u));
    }
    // One side has descriptions and the other has none.
    EXPECT_TRUE(id == DeviceIdentifier(Read(kCounting)));
    EXPECT_TRUE(DeviceIdentifier() < id);
}

TEST(DeviceIdentifier, HexTextsHaveTheirOwnByteOrders) {
    using Id = DeviceIdentifier;
    // With separators, the lowest byte comes first; without them, the highest does. A length above
    // eight bytes is cut to eight.
    EXPECT_EQ(Id::FormatHex(0x0123456789AB, 6, true), L"AB:89:67:45:23:01");
    EXPECT_EQ(Id::FormatHex(0x0123456789ABCDEF, 9, false), L"0123456789ABCDEF");
    EXPECT_EQ(Id::FormatHex(1, 0, true), L"");

    // The first pair is the highest byte here, so parsing a text from FormatHex with the same flag
    // reverses its bytes.
    EXPECT_EQ(Id::ParseHex(L"01:02:03", true), 0x010203u);
    // Pairs are taken from the end and a single leading digit is dropped: "Abc" gives BC, and "7"
    // gives 0. An invalid digit counts as 0.
    EXPECT_EQ(Id::ParseHex(L"Abc", false), 0xBCu);
    EXPECT_EQ(Id::ParseHex(L"1x", false), 0x10u);
    EXPECT_EQ(Id::ParseHex(L"7", false), 0u);
    EXPECT_EQ(Id::ParseHex(L"", true), 0u);
    EXPECT_EQ(Id::ParseHex(L"FF0123456789ABCDEF", false), 0x0123456789ABCDEFu);
}

}  // namespace
}  // namespace Duvi
