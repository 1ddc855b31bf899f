#include <gmock/gmock.h>

#include "Vozureru/Common/DeviceFixtures.h"

using Duvi::VariantBase;
using Duvi::VariantFast;
using testing::ElementsAre;
using testing::SizeIs;

namespace {

using Requests = AttachedDeviceTest;

constexpr u32 kMiB = 1 << 20;

/// A reply of exactly `size` bytes to a request for one value.
Bytes ReplyOfSize(u32 size) {
    Bytes payload(size - Wire::ValueReply(Wire::Buffer({})).size());
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = i % 251;
    return Wire::ValueReply(Wire::Buffer(payload));
}

ScriptedServer::Script ReplyInPieces(const Bytes& reply, std::size_t pieceSize) {
    return OnCode(2, [=](ScriptedServer& server) {
        for (std::size_t at = 0; at < reply.size(); at += pieceSize)
            server.Reply(Duvi::ByteSpan(reply).subspan(at, std::min(pieceSize, reply.size() - at)));
    });
}

TEST_F(Requests, EachSendsItsFrameAndReturnsTheReplysLength) {
    ConnectFully();
    const Bytes set = Wire::Array({Wire::Entry(Wire::Empty(), 3)});
    const VariantBase request = Parsed(set);
    ParamValues ranges;
    ParamValues values;
    VariantBase value;

    EXPECT_EQ(device->SetParamValue({7, VariantFast(1)}, VariantFast(42)), 0);
    EXPECT_EQ(device->SendRequest(-7, request), 0);
    EXPECT_EQ(device->GetParamRanges(ParamRanges(request), ranges), 76);
    EXPECT_EQ(device->GetParamValues(ParamDescriptors(request), values), 76);
    EXPECT_EQ(device->GetParamValue({9, VariantFast(5)}, value), 80);

    const Bytes entry = Wire::Entry(Wire::Int32(42), 7, Wire::Int32(1));
    EXPECT_THAT(server.TakeMessages(),
                ElementsAre(Wire::Frame(0, -6, Wire::Array({entry})), Wire::Frame(1, -7, set),
                            Wire::Frame(2, -5, set), Wire::Frame(2, -7, set),
                            Wire::Frame(2, 9, Wire::Int32(5))));
    EXPECT_EQ(Serialized(ranges), set);
    EXPECT_EQ(Serialized(values), set);
    EXPECT_EQ(Serialized(value), Wire::Int32(5));
}

TEST_F(Requests, ALongFrameGoesOutInPieces) {
    ConnectFully();
    const Bytes qualifier = Wire::Buffer(Bytes(9000 - 24, 0xAB));
    VariantBase value;
    EXPECT_GT(device->GetParamValue({1, Parsed<VariantFast>(qualifier)}, value), 0);
    EXPECT_THAT(server.TakeMessages(), ElementsAre(SizeIs(4096), SizeIs(4096), SizeIs(808)));
    EXPECT_EQ(Serialized(value), qualifier);
}

TEST_F(Requests, AReplyIsJoinedHoweverItIsCut) {
    ConnectFully();
    const std::pair<u32, u32> cuts[] = {{10'000, 10'000}, {10'000, 4096}, {10'000, 6000},
                                        {4096, 4096},     {100, 4},       {16 * kMiB, 16 * kMiB}};
    for (const auto& [size, pieceSize] : cuts) {
        SCOPED_TRACE(testing::Message() << size << " in pieces of " << pieceSize);
        const Bytes reply = ReplyOfSize(size);
        server.SetScript(ReplyInPieces(reply, pieceSize));
        VariantBase value;
        EXPECT_EQ(device->GetParamValue({2}, value), static_cast<i32>(size));
        EXPECT_TRUE(Wire::ValueReply(Serialized(value)) == reply);
        EXPECT_TRUE(Echoes(5));
    }
}

TEST_F(Requests, AnUnusableReplyFailsOnlyItsOwnRequest) {
    ConnectFully();
    const std::pair<const char*, Bytes> replies[] = {
        {"a request", Wire::Frame(2, 0, Report(1, 1))},
        {"no kind", Wire::Frame(3, 0, Report(1, 1))},
        {"no body", Wire::Words({12, 0, 0})},
        {"bad body", Wire::Words({24, 0, 0, 12, 9, 0})},
        {"too deep", Wire::Frame(0, 0, Wire::NestedArrays(5000))},
        {"a short total in a long message", Wire::Join({Wire::Words({8}), Bytes(10'000)})},
    };
    for (const auto& [why, reply] : replies) {
        SCOPED_TRACE(why);
        server.SetScript([reply](ScriptedServer& server, const Request& request) {
            return request.code != 1 && server.Reply(reply);
        });
        VariantFast value(7);
        ParamValues values;
        EXPECT_EQ(device->GetParamValue({2}, value), -1);
        EXPECT_TRUE(value.IsEmpty());
        EXPECT_EQ(device->GetParamValues({}, values), E_FAIL);
        EXPECT_TRUE(Echoes(5));
    }
}

TEST_F(Requests, AFailedReadFailsAllRequestsUntilTheNextConnect) {
    const std::pair<const char*, Bytes> replies[] = {
        {"empty message", {}},
        {"less than a length word", Bytes(3)},
        {"length of 4 GiB", Wire::Words({0xFFFFFFFF, 0, 0})},
        {"frame above 16 MiB", ReplyOfSize(16 * kMiB + 1)},
        {"message above 16 MiB", Wire::Join({ReplyOfSize(100), Bytes(16 * kMiB)})},
    };
    for (const auto& [why, reply] : replies) {
        SCOPED_TRACE(why);
        server.SetScript(OnCode(2, [&reply](ScriptedServer& server) { server.Reply(reply); }));
        ASSERT_EQ(Connect(), 0);
        EXPECT_TRUE(Echoes(5));

        VariantFast value(7);
        EXPECT_EQ(device->GetParamValue({2}, value), -1);
        EXPECT_TRUE(value.IsEmpty());
        EXPECT_EQ(device->GetParamValue({1}, value), E_FAIL);
        EXPECT_EQ(device->SetParamValue({1}, value), E_FAIL);
        device->Disconnect();
    }
    EXPECT_TRUE(WaitUntil([&] { return server.CountDisconnections() == std::ssize(replies); }));
}

TEST_F(Requests, AServerThatDiesFailsThemButCountsAsConnected) {
    server.SetScript(OnCode(-7, &ScriptedServer::Die));
    ConnectFully();
    ParamValues values;
    EXPECT_EQ(device->GetParamValues({}, values), E_FAIL);
    EXPECT_EQ(device->SendRequest(-7, values), E_FAIL);
    EXPECT_TRUE(device->IsConnected(true, 0));
}

// Each stall lasts the whole limit, so they run side by side.
TEST_F(Requests, AStalledServerIsGivenUpOnAndItsLateReplyIsNeverTaken) {
    const auto neverAnswers = [&](ServedDevice& unit) {
        unit.server.SetScript(BeforeCode(2, &ScriptedServer::Stall));
        VariantBase value;
        EXPECT_EQ(unit.device->GetParamValue({2, VariantFast(5)}, value), -1);
    };
    const auto neverReads = [&](ServedDevice& unit) {
        unit.server.SetScript(OnCode(-6, &ScriptedServer::Stall));
        EXPECT_EQ(unit.device->SetParamValue({}, VariantFast()), 0);
        EXPECT_EQ(unit.device->SendRequest(-7, Parsed(Wire::Buffer(Bytes(kMiB)))), E_FAIL);
    };
    const auto dribbles = [&](ServedDevice& unit) {
        unit.server.SetScript(OnCode(2, [](ScriptedServer& server) {
            server.Reply(Wire::Words({kMiB}));
            while (server.Reply(Bytes(1)))
                Sleep(100);
        }));
        VariantBase value;
        EXPECT_EQ(unit.device->GetParamValue({2}, value), -1);
    };
    const std::function<void(ServedDevice&)> stalls[] = {neverAnswers, neverReads, dribbles};

    Support::RunOnThreads(std::size(stalls), [&](int index) {
        ServedDevice unit;
        unit.ConnectFully();
        const u64 start = GetTickCount64();
        stalls[index](unit);
        EXPECT_GE(GetTickCount64() - start, 9'000u);

        unit.server.Resume();
        VariantBase value;
        EXPECT_EQ(unit.device->GetParamValue({1}, value), E_FAIL);
        unit.device->Disconnect();
        EXPECT_EQ(unit.Connect(), 0);
        EXPECT_TRUE(unit.Echoes(6));
    });
}

TEST_F(Requests, EachOfManyThreadsGetsItsOwnReply) {
    ConnectFully();
    Support::RunOnThreads(8, [&](int index) {
        for (int round = 0; round < 50; ++round)
            ASSERT_TRUE(Echoes(index * 1000 + round));
    });
}

}  // namespace
