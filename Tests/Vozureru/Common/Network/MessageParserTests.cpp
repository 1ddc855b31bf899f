#include "NetworkTestHelpers.h"
#include "Support/ByteMutator.h"
#include "Vozureru/Common/Network/MessageParser.h"

using namespace Support;
using testing::ElementsAre;
using Wire::Encode;
using Wire::Join;
using Wire::Message;

namespace {

std::vector<Message> Parse(MessageParser& parser, Duvi::ByteSpan bytes,
                           const std::function<std::size_t()>& nextCut) {
    std::vector<Message> messages;
    while (!bytes.empty()) {
        const std::span<u8> space = parser.GetReadSpace();
        const std::size_t count = std::min({nextCut(), bytes.size(), space.size()});
        std::ranges::copy(bytes.first(count), space.begin());
        bytes = bytes.subspan(count);
        parser.Commit(count);
        while (const auto message = parser.Next()) {
            const NetworkMessageHeader& header = message->header;
            messages.push_back({header.channel, header.sequence, ToBytes(message->payload),
                                header.batchCount, header.fragmentCount, header.fragmentIndex});
        }
    }
    parser.DropRest();
    return messages;
}

std::vector<Message> ParseWhole(MessageParser& parser, const Bytes& bytes) {
    return Parse(parser, bytes, [] { return SIZE_MAX; });
}

Bytes Header(u32 total, u32 headerLength, u32 version, u32 extensionFlag) {
    return Join(
        {Wire::Magic(), Wire::Words({total, headerLength, version, extensionFlag, 3, 4, 0, 0, 0})});
}

const Message kPlain{1, 7, Hex("aa bb cc"), 2, 1, 0};
const Message kNested{2, 8, Encode(kPlain)};

// Garbage, a false start, an extended header, an empty message and a message inside a payload.
Bytes MakeStream() {
    return Join({Hex("00 13 e1 5c"), Wire::Magic(), Encode(kPlain), Header(58, 56, 2, 1),
                 Hex("eeeeeeee 0102"), Encode({}), Encode(kNested)});
}

TEST(MessageParser, GivesTheSameMessagesHoweverTheBytesAreCut) {
    const Bytes stream = MakeStream();
    MessageParser parser;
    for (std::size_t cut = 1; cut <= stream.size(); ++cut) {
        ASSERT_THAT(Parse(parser, stream, [&] { return cut; }),
                    ElementsAre(kPlain, Message{3, 4, Hex("0102")}, Message{}, kNested))
            << "in pieces of " << cut;
    }
}

TEST(MessageParser, SkipsAHeaderThatFailsItsCheck) {
    const std::pair<const char*, Bytes> kHeaders[] = {
        {"version", Header(52, 52, 3, 0)},
        {"short header", Header(52, 51, 2, 0)},
        {"total below header", Header(51, 52, 2, 0)},
        {"extension without its flag", Header(56, 56, 2, 0)},
        {"extension too long", Header(8193, 8193, 2, 1)},
        {"over 16 MiB", Header(16 * 1024 * 1024 + 1, 52, 2, 0)},
    };
    MessageParser parser;
    for (const auto& [why, header] : kHeaders)
        EXPECT_THAT(ParseWhole(parser, Join({header, Encode(kPlain)})), ElementsAre(kPlain)) << why;
}

TEST(MessageParser, TakesAMessageOfExactly16MiB) {
    const Message largest{.payload = Bytes(16 * 1024 * 1024 - 52, 0x13)};
    MessageParser parser;
    EXPECT_TRUE(ParseWhole(parser, Join({Encode(largest), Encode(kPlain)})) ==
                std::vector({largest, kPlain}));
}

TEST(MessageParser, SurvivesDamagedInputAndStillIgnoresTheCuts) {
    const Bytes stream = MakeStream();
    ByteMutator mutator(6);
    MessageParser parser;
    std::size_t delivered = 0;
    for (int round = 0; round < 200'000; ++round) {
        const Bytes damaged = mutator.Mutate(stream);
        const std::vector<Message> messages = ParseWhole(parser, damaged);
        ASSERT_EQ(Parse(parser, damaged, [&] { return 1 + mutator.Below(150); }), messages)
            << "round " << round;
        delivered += messages.size();
    }
    EXPECT_GT(delivered, 200'000u);
}

}  // namespace
