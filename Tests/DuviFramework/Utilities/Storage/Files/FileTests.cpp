/*
 * Tests File on real files in a scratch folder: raw reads and writes, open modes, errors, and
 * copies that share one open file. FailsWith builds the full text of an expected exception, and
 * ReadText turns a read into a string of the length actually read. Failures come in two kinds,
 * return codes and exceptions, and the tests fix which call uses which.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/Storage/DuviFile.h"
#include "DuviFramework/Utilities/Storage/Files/ScratchFolderTest.h"
#include "Support/Threads.h"

namespace Duvi {
namespace {

using FileTest = ScratchFolderTest;

constexpr u32 kNew = File::kWrite | File::kCreate;
constexpr i32 kHere = File::kCurrentPosition;

// The line number is part of the compared text, so each caller has to state it.
auto FailsWith(const std::string& description, const std::string& method, int line) {
    return testing::ThrowsMessage<Exception<std::runtime_error>>(testing::StrEq(
        "Runtime Error : " + description + " : Duvi::File::" + method +
        R"( : Device\DuviFramework\Utilities\Storage\DuviFile : Line )" + std::to_string(line)));
}

std::string ReadText(File& file, u32 size, i32 offset) {
    std::string text(size, 0);
    // A short read is no error: the text is cut to the count that Read returns, which is 0 at the
    // end of the file.
    text.resize(file.Read(text.data(), size, offset));
    return text;
}

TEST_F(FileTest, MovesRawBytesAtThePositionOrAnOffset) {
    File file(Folder(), L"f.bin", kNew);
    // Text mode would expand the newline and could take 0x1A for the end of the file. Six bytes in
    // and a length of 6 rule that out.
    EXPECT_EQ(file.Write("ab\n\x1Aqr", 6, kHere), 6);
    EXPECT_EQ(file.Write("X", 1, 1), 1);
    EXPECT_EQ(file.GetLength(), 6);

    // The write at offset 1 also moved the position to 2, where this read begins.
    EXPECT_EQ(ReadText(file, 3, kHere), "\n\x1Aq");
    EXPECT_EQ(ReadText(file, 9, 0), "aX\n\x1Aqr");
    EXPECT_EQ(ReadText(file, 9, kHere), "");
    EXPECT_EQ(ReadText(file, 9, 100), "");

    EXPECT_EQ(file.Seek(-2, SEEK_END), 4);
    EXPECT_EQ(file.Seek(-1, SEEK_CUR), 3);
    // A target before the start and an unknown origin both give -1.
    EXPECT_EQ(file.Seek(-1, SEEK_SET), -1);
    EXPECT_EQ(file.Seek(0, 3), -1);

    EXPECT_EQ(file.Trunc(2), 0);
    // Truncating to a greater length extends the file with zero bytes.
    EXPECT_EQ(file.Trunc(4), 0);
    EXPECT_EQ(ContentsOf(L"f.bin"), std::string("aX\0\0", 4));
}

TEST_F(FileTest, ModeDecidesWhatOpens) {
    Put(L"old", "kept");
    const struct {
        const wchar_t* name;
        u32 mode;
        // The rows run in order: "new" can't be opened until the third row creates it, while the
        // same mode fails for "old", which already exists.
        i32 result;
    } rows[] = {
        {L"new", 0x10000, E_FAIL}, {L"new", 0x60000, E_FAIL}, {L"new", 0xE0000, 0},
        {L"old", 0xE0000, E_FAIL}, {L"old", 0x60000, 0},      {L"old", 0xA0000, 0},
        {L"other", 0x90000, 0},    {L"", 0x10000, E_FAIL},
    };
    // The temporary File is destroyed at the end of each check, so no row finds the file still
    // open.
    for (const auto& [name, mode, result] : rows)
        EXPECT_EQ(File().Open(Folder(), name, mode), result) << name << " " << std::hex << mode;
    EXPECT_EQ(ContentsOf(L"old"), "kept");
}

TEST_F(FileTest, SecondOpenChangesNothingUntilClosed) {
    File file(Put(L"first", "1"), {}, File::kRead);
    // An object that is already open answers 1, and the second file isn't even created.
    EXPECT_EQ(file.Open(Folder(), L"second", kNew), 1);
    EXPECT_FALSE(Has(L"second"));
    EXPECT_THAT([&] { file.Trunc(0); }, FailsWith("file is read only", "Trunc", 175));
    // The read-only check comes before the offset is used, so a negative one gives the same
    // message.
    EXPECT_THAT([&] { file.Write("x", 1, -5); }, FailsWith("file is read only", "Write", 598));
    EXPECT_EQ(ReadText(file, 9, kHere), "1");

    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.Open(Folder(), L"second", kNew), 0);
}

TEST_F(FileTest, ClosedFileFailsLikeABadDescriptor) {
    // Without kCreate the missing file can't be opened. The constructor doesn't throw and leaves a
    // closed object.
    File file(Folder(), L"missing", File::kWrite);
    EXPECT_EQ(file.GetLength(), 0);
    EXPECT_EQ(file.Seek(0, SEEK_SET), -1);
    // An explicit offset fails in the seek before the read; kHere skips the seek and fails in the
    // read itself. Write behaves alike.
    EXPECT_THAT([&] { ReadText(file, 1, 0); }, FailsWith("lseek", "Read", 491));
    EXPECT_THAT([&] { ReadText(file, 1, kHere); }, FailsWith("read", "Read", 519));
    EXPECT_THAT([&] { file.Write("x", 1, 0); }, FailsWith("lseek", "Write", 607));
    EXPECT_THAT([&] { file.Write("x", 1, kHere); }, FailsWith("write", "Write", 646));
    EXPECT_THAT([&] { file.Trunc(0); }, FailsWith("ftruncate", "Trunc", 300));
    EXPECT_THAT([&] { file.Open({}, {}, kNew); }, FailsWith("invalid pathname", "Open", 337));
}

TEST_F(FileTest, LengthOfTwoGibibytesIsRefused) {
    File file(Folder(), L"huge", kNew);
    // This second handle shares reading and writing because file still has the path open. It sets
    // the length without writing the data.
    const UniqueHandle handle(CreateFileW(Path(L"huge").GetText(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    // 2147483648 is the first length that an i32 can't hold.
    FILE_END_OF_FILE_INFO end{.EndOfFile = {.QuadPart = i64{1} << 31}};
    ASSERT_TRUE(SetFileInformationByHandle(handle.Get(), FileEndOfFileInfo, &end, sizeof(end)));
    EXPECT_THAT([&] { file.GetLength(); }, FailsWith("fstat", "GetLength", 145));
}

TEST_F(FileTest, CopiesShareAPositionAndTheLastOneDeletes) {
    File file(Put(L"f", "abc"), {}, File::kDeleteOnClose);
    {
        File copy = file;
        EXPECT_EQ(ReadText(copy, 1, kHere), "a");
        // While copy is alive, this neither closes the file nor resets its position, so the next
        // read gives "b". Only the Close after the block is the last one, and it deletes.
        file.Close();
        EXPECT_EQ(ReadText(file, 1, kHere), "b");
    }
    EXPECT_TRUE(Has(L"f"));
    file.Close();
    EXPECT_FALSE(Has(L"f"));
}

TEST_F(FileTest, CopiesDestroyedAtOnceStillCloseAndDelete) {
    constexpr int kFiles = 200;
    std::optional<File> copies[kFiles][2];
    for (int i = 0; i < kFiles; ++i) {
        // emplace returns the new File, which is then copied into the second slot. Each pair thus
        // shares one open file.
        copies[i][1] =
            copies[i][0].emplace(Folder(), WideString::FromNumber(i), kNew | File::kDeleteOnClose);
    }

    std::atomic<int> arrivals = 0;
    Support::RunOnThreads(2, [&](int side) {
        // Both threads add to one counter, and round i starts at 2 * (i + 1) arrivals: 2 for the
        // first file, 4 for the second. Each pair is therefore destroyed at nearly the same
        // moment, when both sides could take themselves for the last owner, or neither.
        for (int i = 0; i < kFiles; ++i) {
            // Only spinning brings the two close enough together.
            for (++arrivals; arrivals < 2 * (i + 1);)
                YieldProcessor();
            copies[i][side].reset();
        }
    });
    // Windows wouldn't delete a file that was still open.
    EXPECT_TRUE(std::filesystem::is_empty(Folder().GetText()));
}

}  // namespace
}  // namespace Duvi
