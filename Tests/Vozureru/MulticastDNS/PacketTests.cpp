/*
 * Checks how names are built and compared, how response packets are turned into records and how
 * queries are written. The reading tests feed in hand-made bytes and expect all or nothing: one
 * malformed record costs the packet its sound ones too. The writing test reads its packets back
 * through ReadResponse, so it relies on the reader being right.
 */
#include <gmock/gmock.h>

#include "Support/Discovery/ResponderFixture.h"
#include "Support/GuardedBuffer.h"
#include "Vozureru/MulticastDNS/Packet.h"

namespace {

using namespace MulticastDNS;
using namespace Support;
using namespace Support::Dns;
using testing::ElementsAreArray;

// A dropped packet and one without records both count as 0, so a test for a drop needs a sound
// record in its packet.
std::size_t CountRecords(const Bytes& packet) {
    return ReadResponse(GuardedBuffer(packet).Get(), 1).size();
}

/// A name whose wire form has `size` bytes, from 195 up.
std::string LongName(std::size_t size) {
    // Each full label takes 64 bytes with its length byte, 192 for the three. The last adds its
    // own length byte and the closing zero, so 192 + (size - 194) + 2 gives `size`. At 257 the
    // last label has 63 bytes, still allowed, so only the total is too long.
    const std::string label(63, 'x');
    return label + "." + label + "." + label + "." + std::string(size - 194, 'x');
}

TEST(DomainName, ComparesOnlyAsciiLettersWithoutCase) {
    EXPECT_TRUE(MakeName("Desk-AZ.LOCAL.") == MakeName("desk-az.local"));
    // The letters are the same, but the labels divide them differently.
    EXPECT_FALSE(MakeName("a.bc") == MakeName("ab.c"));
    // These pairs differ just in bit 0x20, as the two cases of a letter do, but lie right outside
    // A to Z or outside ASCII. Setting that bit without a check of the range would make them
    // equal.
    EXPECT_FALSE(MakeName("@") == MakeName("`"));
    EXPECT_FALSE(MakeName("[") == MakeName("{"));
    EXPECT_FALSE(MakeName("\xC3\x84") == MakeName("\xC3\xA4"));
}

TEST(DomainName, KeepsToTheLimits) {
    EXPECT_FALSE(DomainName::FromText("a..b"));
    EXPECT_FALSE(DomainName::FromText(std::string(64, 'x')));
    EXPECT_FALSE(DomainName::FromText(LongName(257)));

    // A label of two letters would bring 254 bytes to 257, one of a single letter brings them to
    // 256, the most allowed. The last check also shows that the refused Append left the name as it
    // was.
    DomainName name = MakeName(LongName(254));
    EXPECT_FALSE(name.Append(MakeName("ab")));
    EXPECT_TRUE(name.Append(MakeName("a")));
    EXPECT_THAT(Name(LongName(254) + ".a"), ElementsAreArray(name.GetBytes()));
}

TEST(ResponseReading, ExpandsCompressedNamesInEverySection) {
    const Bytes packet = CompressedAnnouncement();
    const std::vector<ResourceRecord> records = ReadResponse(packet, 3);
    const DomainName instance = MakeName("Desk._rozevar-device._tcp.local");

    ASSERT_EQ(records.size(), 5u);
    EXPECT_TRUE(records[0].key ==
                RecordKey(RecordType::kPTR, 3, MakeName("_rozevar-device._tcp.local")));
    EXPECT_TRUE(records[0].target == instance);
    EXPECT_EQ(records[0].timeToLive, 4500u);
    EXPECT_FALSE(records[0].flushesCache);
    EXPECT_TRUE(records[2].key == RecordKey(RecordType::kSRV, 3, instance));
    EXPECT_TRUE(records[2].target == MakeName("zodo.local"));
    // The data keeps the priority, weight and port, here 0xc738 or 51000; the name after them is
    // expanded into `target`.
    EXPECT_THAT(Hex("0000 0000 c738"), ElementsAreArray(records[2].data));
    EXPECT_TRUE(records[2].flushesCache);
    EXPECT_TRUE(records[4].key == RecordKey(RecordType::kA, 3, MakeName("zodo.local")));
    EXPECT_THAT(Hex("c0000207"), ElementsAreArray(records[4].data));
}

TEST(ResponseReading, TimeToLiveWithItsTopBitSetReadsAsZero) {
    // The largest value with the bit clear comes through whole, and the next one up already reads
    // as 0.
    const std::pair<u32, u32> kTimesToLive[] = {
        {0x7fffffff, 0x7fffffff}, {0x80000000, 0}, {0xffffffff, 0}};
    for (const auto& [sent, read] : kTimesToLive) {
        const std::vector<ResourceRecord> records =
            ReadResponse(Response({Ptr("s.local", "a.s.local", sent)}), 1);
        ASSERT_EQ(records.size(), 1u) << sent;
        EXPECT_EQ(records[0].timeToLive, read) << sent;
    }
}

TEST(ResponseReading, PassesOverQuestionsAndOtherTypesAndClasses) {
    // Just the last of the three records counts, and it lies in the authority section. The first
    // has another type and the second another class; their data would be malformed for a name or
    // an address, so checking it would drop the packet.
    EXPECT_EQ(CountRecords(Hex("0000 8400 0001 0002 0001 0000  0161 00 0001 0001"
                               "c00c 002f 8001 00000078 0003 ffffff"
                               "c00c 0001 0003 00000078 0001 00"
                               "c00c 0001 0001 00000078 0004 01020304")),
              1u);
}

TEST(ResponseReading, DropsAPacketWithAnyMalformedRecord) {
    // Each follows a sound record, which lies at 0c, has its data at 19 and ends at 1d.
    const Bytes sound = Hex("0161 00 0001 0001 00000078 0004 c019 0162");
    const std::string rest = " 0001 0001 00000078 0004 01020304";
    // Shows that the bytes in `rest`, a pointer back to 0c and a name of 256 bytes are all
    // accepted, so each case below fails for its own fault.
    ASSERT_EQ(CountRecords(Response({sound, Hex("c00c" + rest), A(LongName(256), 1)})), 3u);

    // In the case that grows too long through a pointer, the labels take 3 * 64 + 62 = 254 bytes
    // and the name at 0c adds 3, which makes 257. In the last case the length of 2 covers the
    // label but not the zero that ends the name.
    const std::pair<const char*, Bytes> kMalformed[] = {
        {"a pointer to itself", Hex("c01d" + rest)},
        {"a pointer to its own label", Hex("0162 c01d" + rest)},
        {"a pointer to a pointer loop", Hex("c019" + rest)},
        {"a pointer to labels that run back into it", Hex("c01b" + rest)},
        {"a forward pointer", Hex("c01f" + rest)},
        {"a pointer past the end", Hex("ffff" + rest)},
        {"a pointer into the header", Hex("c004" + rest)},
        {"a label of 64 bytes", A(std::string(64, 'x'), 1)},
        {"a name of 257 bytes", A(LongName(257), 1)},
        {"too long through a pointer", Join({Counted({std::string(63, 'x'), std::string(63, 'x'),
                                                      std::string(63, 'x'), std::string(61, 'x')}),
                                             Hex("c00c" + rest)})},
        {"counted but absent", {}},
        {"data longer than the packet", Hex("c00c 0010 0001 00000078 ffff 00")},
        {"a short A", Hex("c00c 0001 0001 00000078 0003 010203")},
        {"a long A", Hex("c00c 0001 0001 00000078 0005 0102030405")},
        {"a short AAAA", Hex("c00c 001c 0001 00000078 0004 01020304")},
        {"an SRV without a target", Hex("c00c 0021 0001 00000078 0006 0000 0000 0050")},
        {"a target that leaves its record", Hex("c00c 000c 0001 00000078 0002 0162 00")},
    };
    for (const auto& [why, record] : kMalformed)
        EXPECT_EQ(CountRecords(Response({sound, record})), 0u) << why;
}

TEST(ResponseReading, DropsEveryTruncationAndAllButPlainResponses) {
    const Bytes whole = CompressedAnnouncement();
    for (std::size_t size = 0; size < whole.size(); ++size)
        EXPECT_EQ(CountRecords({whole.begin(), whole.begin() + size}), 0u) << size;

    // In turn: the response bit is clear, the operation code isn't 0, the response code is 3, and
    // more questions are counted than the packet holds.
    for (const char* header : {"0000 0400", "0000 a800", "0000 8403", "0000 8400 ffff"}) {
        Bytes packet = whole;
        std::ranges::copy(Hex(header), packet.begin());
        EXPECT_EQ(CountRecords(packet), 0u) << header;
    }
}

TEST(QueryWriting, SplitsQuestionsAndMarksKnownAnswersThatContinue) {
    std::vector<RecordKey> questions;
    std::vector<ResourceRecord> answers;
    for (int i = 0; i < 40; ++i) {
        const std::string label = std::to_string(i) + std::string(50, 'x');
        questions.push_back({RecordType::kPTR, 1, MakeName(label + ".local")});
        // All 40 answers belong to the first question, and they are too many for one packet.
        answers.push_back({questions[0], {}, MakeName(label + ".other"), 100});
    }

    std::size_t asked = 0;
    std::size_t known = 0;
    for (Packet packet : WriteQueries(questions, answers)) {
        EXPECT_LE(packet.size(), kMaxQuerySize);
        // A packet that only continues the known answers has no questions.
        EXPECT_EQ(packet[5] == 0, known < 40 && asked > 0);
        asked += packet[5];
        // The reader drops anything but a response, so the flags are set aside and the response
        // bit is put in their place.
        const u8 flags = std::exchange(packet[2], 0x80);
        for (const ResourceRecord& answer : ReadResponse(packet, 1))
            EXPECT_TRUE(answer.IsSameAs(answers.at(known++)));
        // 0x02 is the truncation bit, which tells that more known answers follow. `known` already
        // includes this packet's answers, so the packet with the last of them has the bit clear.
        EXPECT_EQ(flags, known < 40 ? 0x02 : 0x00);
    }
    EXPECT_EQ(asked, 40u);
    EXPECT_EQ(known, 40u);
}

}  // namespace
