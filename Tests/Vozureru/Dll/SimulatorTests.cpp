/*
 * Drives the library against the simulator program that it starts itself, over that program's
 * named pipe. Each test first goes through ConnectToSimulator, which also takes the readiness
 * report out of mReports, so that the next report a test reads is one it caused. TearDown calls
 * ReleaseAll while mReports, whose address the library was given, still exists.
 */
#include "Vozureru/Dll/DllTest.h"

namespace {

// Nothing serves these instances until the library starts the simulator, which lies beside it.
class Simulator : public DllTest {
protected:
    static constexpr i32 kOutputLevel = 1;
    static constexpr i32 kInputGain = 3;

    // On a slow machine the program may take longer to start than one connect waits.
    bool ConnectToSimulator() {
        return WaitUntil(
                   [&] { return mDll->ConnectDevice(mId, Reports::Record, &mReports) == 0; }) &&
               mReports.Next() == SetOf(1, kReadinessParam);
    }

    void TearDown() override { mDll->ReleaseAll(); }

    const std::wstring mInstance = mRegistry.AddInstance();
    const VariantBase mId = Support::IdentifierOf(mInstance);
    Reports mReports;
};

TEST_F(Simulator, AnswersEveryKindOfRequest) {
    ASSERT_TRUE(ConnectToSimulator());
    const auto gain = [](const Bytes& value, i32 channel) {
        return Wire::Entry(value, kInputGain, Wire::Int32(channel));
    };

    // 99 lies above the range of 0 to 48 that is read further down, so the report brings 48.
    EXPECT_EQ(mDll->SetParamValues(mId, FromBytes(Wire::Array({gain(Wire::Int32(99), 1)}))), 0);
    EXPECT_EQ(mReports.Next(), Wire::Array({gain(Wire::Int32(48), 1)}));

    // Enough unknown keys for the request to arrive in pieces.
    std::vector<Bytes> keys(200, gain(Wire::Empty(), 2));
    // The two known channels stand first and last, so a reply made from the first piece alone
    // would lack channel 1. The 198 keys between them name channel 2 and are left out of the
    // replies.
    keys.front() = gain(Wire::Empty(), 0);
    keys.back() = gain(Wire::Empty(), 1);
    const VariantBase request = FromBytes(Wire::Array(keys));
    const Bytes range = Wire::Array({Wire::Int32(0), Wire::Int32(48)});
    const Bytes ranges = Wire::Array({gain(range, 0), gain(range, 1)});
    const Bytes values = Wire::Array({gain(Wire::Int32(12), 0), gain(Wire::Int32(48), 1)});

    VariantBase reply;
    EXPECT_GT(mDll->GetParamValues(mId, request, reply), 0);
    EXPECT_EQ(ToBytes(reply), values);
    EXPECT_GT(mDll->GetParamRanges(mId, request, reply), 0);
    EXPECT_EQ(ToBytes(reply), ranges);
    EXPECT_EQ(mDll->RequestParamValues(mId, request), 0);
    EXPECT_EQ(mReports.Next(), values);
    EXPECT_EQ(mDll->RequestParamRanges(mId, request), 0);
    EXPECT_EQ(mReports.Next(), ranges);
    // A single unknown key fails with -1, while unknown keys in a list are passed over.
    EXPECT_EQ(mDll->GetParamValue(mId, {1000, {}}, reply), -1);
}

TEST_F(Simulator, KeepsAnsweringWhileItsNotificationsGoUnread) {
    constexpr i32 kMoreThanThePipeHolds = 200;
    ASSERT_TRUE(ConnectToSimulator());
    std::mutex busy;
    mReports.hook = [&](const auto&, const auto&) { const std::lock_guard wait(busy); };
    {
        const std::lock_guard lock(busy);
        // The remainder keeps its sign, so the values run from 0 down to -59 and start again at 0.
        // Neighbours differ, which shows up a lost or swapped report.
        for (i32 count = 0; count < kMoreThanThePipeHolds; ++count)
            EXPECT_EQ(mDll->SetParamValue(mId, {kOutputLevel, {}}, VariantFast(-count % 60)), 0);
        VariantBase level;
        EXPECT_GT(mDll->GetParamValue(mId, {kOutputLevel, {}}, level), 0);
    }
    for (i32 count = 0; count < kMoreThanThePipeHolds && !HasFailure(); ++count)
        EXPECT_EQ(mReports.Next(), SetOf(-count % 60, kOutputLevel));
    // The hook refers to the local `busy`, which is gone by the time TearDown runs.
    mDll->DisconnectDevice(mId);
}

TEST_F(Simulator, ServesOneConnectionAfterAnotherAndThenEnds) {
    ASSERT_TRUE(ConnectToSimulator());
    for (int round = 0; round < 10; ++round) {
        mDll->DisconnectDevice(mId);
        ASSERT_EQ(mDll->ConnectDevice(mId, nullptr, nullptr), 0);
    }
    mDll->DisconnectDevice(mId);

    const std::wstring pipe = LR"(\\.\pipe\S)" + Support::DeviceKeyOf(mInstance);
    EXPECT_TRUE(WaitUntil([&] {
        // This error means that no instance of the pipe is left; one that is merely busy would
        // give a time-out.
        return !WaitNamedPipeW(pipe.c_str(), 1) && GetLastError() == ERROR_FILE_NOT_FOUND;
    }));
}

}  // namespace
