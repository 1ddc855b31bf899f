/*
 * Parses text records, given as counted "key=value" strings, into a device identifier and checks
 * each field. Each test builds a record from strings, reads it into a fresh or an already filled
 * identifier, and compares the result, so that both what is taken and what is left alone show.
 */
#include <gtest/gtest.h>

#include "Support/Discovery/DnsBytes.h"
#include "Support/GuardedBuffer.h"
#include "Vozureru/Common/Discovery/TxtRecord.h"

namespace {

using namespace Support;
using namespace Support::Dns;
using namespace std::string_literals;

// The identifier is taken by value: the caller's stays as it was, and fields that the record
// doesn't set come back unchanged.
Duvi::DeviceIdentifier Read(const Bytes& record, Duvi::DeviceIdentifier unit = {}) {
    ReadTxtRecord(GuardedBuffer(record).Get(), unit);
    return unit;
}

TEST(TxtRecord, FillsEveryField) {
    const Duvi::DeviceIdentifier unit = Read(Counted({
        "device-name=B\xC3\xBChne",
        "device-product-guid=00112233445566778899aabbccddeeff",
        "device-vendor-id=Veravozi",
        "device-product-id=Zodozer",
        "device-instance-guid=0F0E0D0C0B0A09080706050403020100",
        "device-instance-location=01:02:03:04:05:06",
        "device-instance-index=0102",
    }));
    EXPECT_STREQ(unit.GetName().GetText(), L"B\u00FChne");
    EXPECT_STREQ(unit.GetProductGUIDString().GetText(), L"00112233445566778899AABBCCDDEEFF");
    EXPECT_STREQ(unit.GetVendorName().GetText(), L"Veravozi");
    EXPECT_STREQ(unit.GetProductName().GetText(), L"Zodozer");
    EXPECT_STREQ(unit.GetInstanceGUIDString().GetText(), L"0F0E0D0C0B0A09080706050403020100");
    // The first pair of the location becomes the lowest byte, while the index is read as one
    // number with its highest digits first.
    EXPECT_EQ(unit.GetInstanceLocation(), 0x060504030201u);
    EXPECT_EQ(unit.GetInstanceIndex(), 0x0102);
}

TEST(TxtRecord, IsReadAsFarAsItIsSound) {
    // The first equals sign splits, the last of several equal keys wins, and an empty name clears
    // the earlier one. An empty string ends the record, so the B after it is not read. Keys must
    // match in full and in case, and a zero character ends a value. In the last case the length
    // says 14 but 13 bytes follow, so that string is dropped and A stays.
    const struct {
        Bytes record;
        const wchar_t* name;
    } kCases[] = {
        {{}, L""},
        {Counted({"device-name=A=B"}), L"A=B"},
        {Counted({"device-name=A", "device-name=B"}), L"B"},
        {Counted({"device-name=A", "device-name="}), L""},
        {Counted({"device-name=A", "", "device-name=B"}), L"A"},
        {Counted({"device-name", "=", "other=x", "device-name=A", "device-name"}), L"A"},
        {Counted({"Device-Name=A", "device-names=B", "device-name\0=C"s}), L""},
        {Counted({"device-name=A\0B"s}), L"A"},
        {Join({Counted({"device-name=A"}), Hex("0e 6465766963652d6e616d653d42")}), L"A"},
    };
    for (const auto& [record, name] : kCases)
        EXPECT_STREQ(Read(record).GetName().GetText(), name) << testing::PrintToString(record);
}

TEST(TxtRecord, ReadsNumbersFromTheEndOfTheirText) {
    // Pairs are taken from the end, the last one into the highest byte, and one character of any
    // kind is skipped between them. So 99 in the first text is a seventh pair and is left out, and
    // the lone 1 in "1:02" still counts as 01. What is no digit counts as 0, as in "0g" and "x3".
    const std::pair<std::string, u64> kLocations[] = {
        {"99:aB-Cd.03 04f05:F6", 0xF6050403CDAB},
        {"1:02", 0x020100000000},
        {"01:0g:x3:04:05:06\0:07"s, 0x060504030001},
        {"", 0},
    };
    for (const auto& [text, location] : kLocations)
        EXPECT_EQ(Read(Counted({"device-instance-location=" + text})).GetInstanceLocation(),
                  location);

    // Only the last four characters count, in whole pairs: "102" gives 2 because its 1 has no
    // partner. In the last text two characters are no digits and read as zeros.
    const std::pair<std::string, u16> kIndexes[] = {
        {"102", 2}, {"7", 0}, {"", 0}, {"123aBcD", 0xABCD}, {"1\xFF-2", 0x1002},
    };
    for (const auto& [text, index] : kIndexes)
        EXPECT_EQ(Read(Counted({"device-instance-index=" + text})).GetInstanceIndex(), index);
}

TEST(TxtRecord, EmptyLastVendorOrProductLeavesTheEarlierText) {
    const Duvi::DeviceIdentifier before =
        Read(Counted({"device-vendor-id=", "device-vendor-id=ACME", "device-product-id=Anvil"}));
    // The empty value comes last and so overrides X, but being empty it isn't stored. Unlike an
    // empty name, it leaves what the identifier already held.
    const Duvi::DeviceIdentifier after =
        Read(Counted({"device-vendor-id=X", "device-vendor-id=", "device-product-id="}), before);
    EXPECT_STREQ(after.GetVendorName().GetText(), L"ACME");
    EXPECT_STREQ(after.GetProductName().GetText(), L"Anvil");
}

}  // namespace
