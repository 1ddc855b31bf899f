#include <algorithm>

#include "Support/ByteMutator.h"
#include "Vozureru/Common/DeviceFixtures.h"

using Duvi::VariantBase;
using Duvi::VariantFast;
using Support::Hex;

namespace {

LDeviceBase::Buffer BufferOf(const Bytes& bytes) {
    const auto buffer = Duvi::LExactBuffer::Create(bytes.size(), 0, false);
    std::ranges::copy(bytes, buffer->GetWritableBytes().begin());
    return buffer;
}

Bytes BytesIn(const LDeviceBase::Buffer& buffer) {
    return {buffer->GetBytes().begin(), buffer->GetBytes().end()};
}

TEST(Frames, WritersReplaceTheBufferByOneFrame) {
    const auto buffer = BufferOf(Bytes(100, 0xEE));
    EXPECT_EQ(LDeviceBase::WriteRequestMessage(-10, VariantFast(), buffer), 12);
    EXPECT_EQ(BytesIn(buffer), Hex("18000000 02000000 F6FFFFFF  0C000000 01000000 00000000"));

    EXPECT_EQ(LDeviceBase::WriteSetMessage({7, VariantFast(3)}, VariantFast(42), buffer), 72);
    EXPECT_EQ(BytesIn(buffer), Hex("54000000 00000000 FAFFFFFF"
                                   "48000000 01000000 10000000  3C000000 01000000 10000000"
                                   "10000000 01000000 06000000 2A000000"
                                   "10000000 01000000 06000000 07000000"
                                   "10000000 01000000 06000000 03000000"));
}

TEST(Frames, ReadersJudgeEachHeader) {
    struct Reading {
        i32 result;
        u32 kind;
        i32 code;
    };
    const struct {
        const char* why;
        Bytes bytes;
        Reading message;
        Reading header;
        u32 length;
    } cases[] = {
        {"whole", Wire::Frame(1, -7, Wire::Empty()), {24, 1, -7}, {0, 1, -7}, 24},
        {"no length word", Hex("180000"), {E_FAIL, 3, 99}, {E_FAIL, 3, -1}, 0},
        {"bare length word", Hex("04000000"), {E_FAIL, 3, 99}, {0, 3, -1}, 4},
        {"11 bytes", Hex("18000000 00000000 050000"), {E_FAIL, 3, 99}, {E_FAIL, 3, -1}, 24},
        {"kind 3", Wire::Frame(3, 5, Wire::Empty()), {E_FAIL, 3, 99}, {E_FAIL, 3, -1}, 24},
        {"no body", Wire::Words({12, 2, 5}), {E_FAIL, 2, 5}, {0, 2, 5}, 12},
        {"total of 15", Wire::Words({15, 0, 5, 12, 1, 0}), {E_FAIL, 0, 5}, {0, 0, 5}, 15},
        {"body past the total", Wire::Words({16, 0, 5, 12, 1, 0}), {16, 0, 5}, {0, 0, 5}, 16},
        {"cut short", Wire::Words({25, 0, 5, 12, 1, 0}), {E_FAIL, 3, 99}, {1, 0, 5}, 25},
        {"bad body", Wire::Words({24, 0, 5, 12, 9, 0}), {E_FAIL, 0, 5}, {0, 0, 5}, 24},
        {"end that wraps",
         Wire::Words({0xFFFFFFF0, 0, 5, 12, 1, 0}),
         {E_FAIL, 3, 99},
         {E_FAIL, 0, 5},
         0xFFFFFFF0},
    };
    constexpr u32 kOffset = 32;
    for (const auto& [why, bytes, message, header, length] : cases) {
        SCOPED_TRACE(why);
        const auto buffer = BufferOf(Wire::Join({Bytes(kOffset, 0xEE), bytes}));
        VariantBase body;
        i32 code = 99;
        FrameKind kind = FrameKind::kValues;
        EXPECT_EQ(LDeviceBase::ReadMessage(buffer, kOffset, code, body, kind), message.result);
        EXPECT_EQ(kind, FrameKind{message.kind});
        EXPECT_EQ(code, message.code);

        u32 lengthRead = 99;
        EXPECT_EQ(LDeviceBase::ReadMessageHeader(buffer, kOffset, kind, code, lengthRead),
                  header.result);
        EXPECT_EQ(kind, FrameKind{header.kind});
        EXPECT_EQ(code, header.code);
        EXPECT_EQ(lengthRead, length);
    }
}

TEST(Frames, NothingIsReadWithoutABufferOrPastItsEnd) {
    VariantBase body;
    i32 code = 0;
    FrameKind kind{};
    EXPECT_EQ(LDeviceBase::ReadMessage(nullptr, 0, code, body, kind), E_INVALIDARG);
    EXPECT_EQ(LDeviceBase::ReadMessage(BufferOf(Bytes(24)), 0xFFFFFFF8, code, body, kind), E_FAIL);
}

TEST(Frames, AValueReplyIsASetOfOneWholeEntry) {
    const Bytes entry = Wire::Entry(Wire::Int32(5), 1);
    const std::pair<const char*, Bytes> badReplies[] = {
        {"no entry", Wire::Frame(0, 1, Wire::Array({}))},
        {"two entries", Wire::Frame(0, 1, Wire::Array({entry, entry}))},
        {"entry is a number", Wire::Frame(0, 1, Wire::Array({Wire::Int32(5)}))},
        {"entry of two", Wire::Frame(0, 1, Wire::Array({Wire::Array({entry, entry})}))},
        {"wrong kind", Wire::Frame(2, 1, Wire::Array({entry}))},
        {"too deep", Wire::ValueReply(Wire::NestedArrays(5000))},
    };
    for (const auto& [why, reply] : badReplies) {
        SCOPED_TRACE(why);
        VariantFast value(7);
        EXPECT_EQ(LDeviceBase::ReadValueReply(BufferOf(reply), value), -1);
        EXPECT_TRUE(value.IsEmpty());
    }

    VariantFast value;
    EXPECT_EQ(LDeviceBase::ReadValueReply(BufferOf(Wire::ValueReply(Wire::Int32(5))), value), 80);
    EXPECT_EQ(value.GetInt32(), 5);
}

TEST(Frames, AnAnswerReachesTheCallersVariantInPlainForm) {
    struct HostVariant : VariantFast {
        using VariantFast::Assign;
        u32 Assign(const Duvi::IVariant& source) override {
            EXPECT_EQ(dynamic_cast<const VariantFast*>(&source), nullptr);
            return VariantFast::Assign(source);
        }
    } value;
    LDeviceBase::ReadValueReply(BufferOf(Wire::ValueReply(Wire::Text("abc"))), value);
    EXPECT_STREQ(value.GetString(), "abc");
}

TEST(Frames, ADamagedReplyNeverClaimsMoreThanItHolds) {
    const Bytes reply = Wire::ValueReply(Wire::Array({Wire::Text("abc"), Wire::Int64(1)}));
    Support::ByteMutator mutator(1);
    for (int round = 0; round < 20'000; ++round) {
        const Bytes damaged = mutator.Mutate(reply);
        VariantBase value;
        const i32 result = LDeviceBase::ReadValueReply(BufferOf(damaged), value);
        ASSERT_TRUE(result == -1 || (result >= 16 && result <= std::ssize(damaged))) << round;
    }
}

}  // namespace
