#include "NetworkTestHelpers.h"
#include "Support/ByteMutator.h"
#include "Vozureru/Common/Network/MessageParser.h"

using namespace Support;
using testing::ElementsAre;
using Wire::Encode;
using Wire::Join;
using Wire::Message;

namespace {

Message ToMessage(const NetworkMessageView& message) {
    const NetworkMessageHeader& header = message.header;
    return {header.channel,    header.sequence,      ToBytes(message.payload),
            header.batchCount, header.fragmentCount, header.fragmentIndex};
}

// With `takeOver`, as a reader that takes each unfinished message from the parser and feeds it
// what follows, until it is whole.
std::vector<Message> Parse(MessageParser& parser, Duvi::ByteSpan bytes,
                           const std::function<std::size_t()>& nextCut, bool takeOver = false) {
    std::vector<Message> messages;
    std::optional<Message> started;
    std::size_t missing = 0;
    while (!bytes.empty()) {
        const std::span<u8> space = parser.GetReadSpace();
        const std::size_t count = std::min({nextCut(), bytes.size(), space.size()});
        std::ranges::copy(bytes.first(count), space.begin());
        bytes = bytes.subspan(count);
        parser.Commit(count);
        if (started) {
            const Duvi::ByteSpan part = parser.TakeFront(missing);
            started->payload.insert(started->payload.end(), part.begin(), part.end());
            missing -= part.size();
            if (missing == 0)
                messages.push_back(*std::exchange(started, std::nullopt));
        }
        while (const auto message = parser.Next())
            messages.push_back(ToMessage(*message));
        if (const auto start = parser.Unfinished(); start && takeOver) {
            started = ToMessage(*start);
            missing =
                start->header.totalLength - start->header.headerLength - start->payload.size();
            parser.DropRest();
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
    for (const bool takeOver : {false, true}) {
        for (std::size_t cut = 1; cut <= stream.size(); ++cut) {
            ASSERT_THAT(Parse(
                            parser, stream, [&] { return cut; }, takeOver),
                        ElementsAre(kPlain, Message{3, 4, Hex("0102")}, Message{}, kNested))
                << "in pieces of " << cut << (takeOver ? ", taken over" : "");
        }
    }
}

TEST(MessageParser, UnfinishedIsAMessageWhoseHeaderHasComeWhole) {
    const Bytes plain = Encode(kPlain);
    const Bytes extended = Join({Header(58, 56, 2, 1), Hex("eeeeeeee 0102")});
    const struct {
        const char* why;
        Bytes bytes;
        std::optional<Bytes> payloadSoFar;
    } kCases[] = {
        {"nothing", {}, std::nullopt},
        {"part of the header", Bytes(plain.begin(), plain.begin() + 51), std::nullopt},
        {"the header", Bytes(plain.begin(), plain.begin() + 52), Bytes{}},
        {"all but a byte", Bytes(plain.begin(), plain.end() - 1), Hex("aa bb")},
        {"part of the extension", Bytes(extended.begin(), extended.begin() + 54), std::nullopt},
        {"the extension", Bytes(extended.begin(), extended.begin() + 56), Bytes{}},
        {"a byte of payload", Bytes(extended.begin(), extended.begin() + 57), Hex("01")},
    };
    for (const auto& [why, bytes, payloadSoFar] : kCases) {
        MessageParser parser;
        const std::span<u8> space = parser.GetReadSpace();
        std::ranges::copy(bytes, space.begin());
        parser.Commit(bytes.size());
        EXPECT_FALSE(parser.Next()) << why;
        const auto start = parser.Unfinished();
        EXPECT_EQ(start ? std::optional(ToBytes(start->payload)) : std::nullopt, payloadSoFar)
            << why;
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
        ASSERT_EQ(Parse(
                      parser, damaged, [&] { return 1 + mutator.Below(150); }, true),
                  messages)
            << "round " << round << ", taken over";
        delivered += messages.size();
    }
    EXPECT_GT(delivered, 200'000u);
}

}  // namespace
