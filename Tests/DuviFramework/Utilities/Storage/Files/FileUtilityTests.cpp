/*
 * Tests File's static functions for paths, copying, listing, deleting, times and checksums,
 * largely on real files in a scratch folder. Two helpers set up the hard cases: DirectoryLink
 * makes a link to a directory, and BrokenListing replaces the Windows search functions so that one
 * chosen listing fails. Both act for as long as they live, so the call under test has to run
 * inside their scope. Deletion is tested most closely: what it must remove, what it must leave,
 * and what it reports.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/Storage/DuviFile.h"
#include "DuviFramework/Utilities/Storage/Files/ScratchFolderTest.h"
#include "DuviFramework/Utilities/Storage/StringArrayT.h"
#include "Support/ImportPatch.h"
#include "Support/Threads.h"

namespace Duvi {
namespace {

using testing::UnorderedElementsAre;
using FileUtilities = ScratchFolderTest;

std::vector<WideString> ItemsOf(const WideStringArray& array) {
    return {array.begin(), array.end()};
}

// A junction. Wine has none, but shows a Unix link as one, which only Unix can make and remove.
class DirectoryLink {
public:
    // mklink is a command of cmd and takes the link first, while ln takes the target first. Start
    // doesn't wait for the program, so the constructor waits until the link can be seen.
    DirectoryLink(const WideString& path, const WideString& target) : mPath(path) {
        if (IsRemovable())
            Start(WideString(L"cmd /c mklink /J") + Argument(path) + Argument(target));
        else
            Start(WideString(L"/bin/ln -s") + Argument(target) + Argument(path));
        EXPECT_TRUE(Support::WaitUntil([&] { return File::Exists(mPath); }));
    }

    // On Windows this only waits, so the test itself must have had the link removed, or the check
    // fails. Under Wine the link is removed here.
    ~DirectoryLink() {
        if (!IsRemovable())
            Start(WideString(L"/bin/rm") + Argument(mPath));
        EXPECT_TRUE(Support::WaitUntil([&] { return !File::Exists(mPath); }));
    }

    // Tells Windows from Wine by a function that only Wine's kernel32 exports.
    static bool IsRemovable() { return !FindUnixPathConverter(); }

private:
    using Converter = char*(__cdecl*)(const wchar_t*);

    static Converter FindUnixPathConverter() {
        return reinterpret_cast<Converter>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    }

    // Adds the space before the argument, and quotes so that a path with spaces stays in one
    // piece. Programs under /bin need the Unix form of the path.
    static WideString Argument(const WideString& path) {
        const Converter convert = FindUnixPathConverter();
        return WideString(L" \"") + (convert ? WideString(convert(path.GetText())) : path) + L"\"";
    }

    static void Start(const WideString& commandLine) {
        // CreateProcessW may write into its command line, so it gets a copy of its own.
        std::wstring writable(commandLine.GetView());
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION started;
        ASSERT_TRUE(CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &started));
        // For a Unix program, Wine gives stray values in place of handles.
        if (IsRemovable())
            const UniqueHandle process(started.hProcess), thread(started.hThread);
    }

    const WideString mPath;
};

// One listing of the folder "broken", the n-th to begin, goes wrong. Either its search can't begin,
// and fails with the given error, or it passes over the entry "unreadable" and then fails with
// ERROR_ACCESS_DENIED where it would have ended. One listing runs at a time.
class BrokenListing {
public:
    enum class Fault { kCannotBegin, kBreaksOff };

    // Listings are counted from 1. The error matters only for kCannotBegin; kBreaksOff brings its
    // own.
    BrokenListing(Fault fault, int listing, DWORD error) {
        gFault = fault;
        gListingsLeft = listing;
        gError = error;
    }

    // Forgets the search, since a later one could be given the same handle value.
    ~BrokenListing() { gBreaking = INVALID_HANDLE_VALUE; }

private:
    static HANDLE WINAPI FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* entry) {
        // The folder is compared first, so listings of other folders don't count down. With a
        // count of 2, the first listing of "broken" leaves 1 and the second reaches 0. Further
        // ones go below 0 and are not chosen.
        const bool chosen =
            File::GetDirectory(pattern).EndsWith(L"\\broken") && --gListingsLeft == 0;
        if (chosen && gFault == Fault::kCannotBegin) {
            // Set right before returning, so that no other call can replace it before the caller
            // asks for it.
            SetLastError(gError);
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE search = FirstPatch::Original()(pattern, entry);
        if (chosen)
            gBreaking = search;
        return search;
    }

    static BOOL WINAPI FindNext(HANDLE search, WIN32_FIND_DATAW* entry) {
        const BOOL found = NextPatch::Original()(search, entry);
        // Searches that weren't chosen get the real result. Until one is chosen, gBreaking is
        // INVALID_HANDLE_VALUE, which no successful search has.
        if (search != gBreaking)
            return found;
        if (found && std::wstring_view(entry->cFileName) == L"unreadable") {
            gMissed = true;
            // Passes over the entry by taking the next one in its place, so the caller never hears
            // of it.
            return FindNext(search, entry);
        }
        // The caller has received the other entries by now. Only the last error tells this end
        // from a normal one, ERROR_NO_MORE_FILES.
        if (!found && gMissed) {
            gMissed = false;
            SetLastError(ERROR_ACCESS_DENIED);
        }
        return found;
    }

    using FirstPatch = Support::ImportPatch<decltype(FindFirstFileW), FindFirst>;
    using NextPatch = Support::ImportPatch<decltype(FindNextFileW), FindNext>;

    static inline Fault gFault = Fault::kCannotBegin;
    static inline int gListingsLeft = 0;
    static inline DWORD gError = 0;
    static inline HANDLE gBreaking = INVALID_HANDLE_VALUE;
    static inline bool gMissed = false;
    const FirstPatch mFirstPatch{"FindFirstFileW"};
    const NextPatch mNextPatch{"FindNextFileW"};
};

TEST(FilePaths, PartsFallBackOnTheWholePath) {
    // The directory ends at the last backslash, but the file name begins after the last separator
    // of either kind. The extension follows the last dot anywhere, so the dot in "a.d/b\c" gives
    // "d/b\c". If nothing would follow the separator or dot, the whole path is the answer. A dot
    // at the very start is not removed.
    const struct {
        const wchar_t *path, *directory, *fileName, *extension, *stem;
    } rows[] = {
        {LR"(C:\a\b.c.txt)", LR"(C:\a)", L"b.c.txt", L"txt", LR"(C:\a\b.c)"},
        {LR"(C:\a\b/c)", LR"(C:\a)", L"c", LR"(C:\a\b/c)", LR"(C:\a\b/c)"},
        {LR"(a.d/b\c)", L"a.d/b", L"c", LR"(d/b\c)", L"a"},
        {LR"(a\)", L"a", LR"(a\)", LR"(a\)", LR"(a\)"},
        {LR"(\a.)", L"", L"a.", LR"(\a.)", LR"(\a)"},
        {L".profile", L".profile", L".profile", L"profile", L".profile"},
        {L"", L"", L"", L"", L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_STREQ(File::GetDirectory(row.path).GetText(), row.directory);
        EXPECT_STREQ(File::GetFileName(row.path).GetText(), row.fileName);
        EXPECT_STREQ(File::GetExtension(row.path).GetText(), row.extension);
        EXPECT_STREQ(File::RemoveExtension(row.path).GetText(), row.stem);
    }
    EXPECT_TRUE(File::EndsWithSeparator(L"a\\"));
    // Only a backslash counts here.
    EXPECT_FALSE(File::EndsWithSeparator(L"a/"));
    // Each of the fifteen special characters becomes one underscore, while the space, dot and
    // hyphen stay.
    EXPECT_STREQ(File::MakeValidFileName(LR"x(a\/:*?"<>|&;,^() .-b)x").GetText(),
                 L"a_______________ .-b");
}

TEST_F(FileUtilities, TellFilesFromDirectories) {
    const struct {
        WideString path;
        // hasDriveRoot depends on the drive alone, so a missing file still has one. A drive letter
        // isn't enough, though: the B: row expects that the machine has no such drive. The "*"
        // must not be taken as a pattern that matches the file in the folder.
        bool isFile, isDirectory, hasDriveRoot;
    } rows[] = {
        {Put(L"f"), true, false, true},   {Folder(), false, true, true},
        {Path(L""), false, true, true},   {Path(L"missing"), false, false, true},
        {Path(L"*"), false, false, true}, {L"C:\\", false, true, true},
        {L".", false, true, false},       {L"B:\\f", false, false, false},
        {L"", false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.GetText());
        EXPECT_EQ(File::Exists(row.path), row.isFile || row.isDirectory);
        EXPECT_EQ(File::IsFile(row.path), row.isFile);
        EXPECT_EQ(File::IsDirectory(row.path), row.isDirectory);
        EXPECT_EQ(File::HasDriveRoot(row.path), row.hasDriveRoot);
    }
}

TEST_F(FileUtilities, CreateWholeChainsOfDirectories) {
    EXPECT_EQ(File::CreateDirectories(Path(L"a/b\\c")), 0);
    EXPECT_TRUE(Has(L"a\\b\\c"));
    // A directory that already exists gives 1, which is no failure.
    EXPECT_EQ(File::CreateDirectories(Path(L"a\\b")), 1);
    // A file in the way fails the call, whether it is the last part of the path or one in the
    // middle.
    EXPECT_EQ(File::CreateDirectories(Put(L"f")), E_FAIL);
    EXPECT_EQ(File::CreateDirectories(Path(L"f\\below")), E_FAIL);
}

TEST_F(FileUtilities, CopyProtectAndDelete) {
    const WideString from = Put(L"from", "new"), to = Put(L"to", "old");
    EXPECT_EQ(File::Copy(from, to, false), E_FAIL);
    EXPECT_EQ(ContentsOf(L"to"), "old");
    EXPECT_EQ(File::Copy(from, to, true), 0);
    EXPECT_EQ(ContentsOf(L"to"), "new");

    EXPECT_EQ(File::SetReadOnly(to, true), 0);
    EXPECT_EQ(File::Delete(to), E_FAIL);
    EXPECT_EQ(File::SetReadOnly(to, false), 0);
    EXPECT_EQ(File::Delete(to), 0);
    EXPECT_FALSE(Has(L"to"));
    // The file is gone by now, so there is nothing to change.
    EXPECT_EQ(File::SetReadOnly(to, false), E_FAIL);
    // Delete is for files; a directory is refused even though it exists.
    EXPECT_EQ(File::Delete(Folder()), E_FAIL);
}

TEST_F(FileUtilities, ListFullPathsOfOneKind) {
    // Putting a file below them makes d.txt and .hidden directories. The first matches *.txt but
    // is no file, and the second must be left out because its name starts with a dot.
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.bin", L"d.txt\\f", L".hidden\\f"})
        Put(name);

    WideStringArray paths;
    EXPECT_EQ(File::ListFiles(Folder(), L"*.txt", paths), 2);
    EXPECT_THAT(ItemsOf(paths), UnorderedElementsAre(Path(L"a.txt"), Path(L"b.txt")));
    EXPECT_EQ(File::ListFiles(Folder(), L"*.wav", paths), 0);
    for (const WideString& folder : {Folder(), Path(L"")}) {
        EXPECT_EQ(File::ListDirectories(folder, paths), 1);
        EXPECT_THAT(ItemsOf(paths), UnorderedElementsAre(Path(L"d.txt")));
    }

    // The folder argument is an item of the array that receives the results, so its text must
    // outlive the clearing of that array.
    EXPECT_EQ(File::ListFiles(paths.At(0), L"*", paths), 1);
    // For a path that is no directory the two functions return different errors. The results of
    // the call before are cleared all the same.
    EXPECT_EQ(File::ListFiles(Path(L"a.txt"), L"*", paths), E_NOTIMPL);
    EXPECT_EQ(paths.GetCount(), 0u);
    EXPECT_EQ(File::ListDirectories(Path(L"a.txt"), paths), E_INVALIDARG);
}

TEST_F(FileUtilities, FindTheFirstDirectoryWithTheFile) {
    // In folder 1 the wanted name is a directory, so the search has to go on to folder 2. Folder 0
    // doesn't exist at all.
    Put(L"1\\wanted\\f");
    const WideString second = Put(L"2\\wanted"), third = Put(L"3\\wanted");
    WideStringArray folders;
    for (const wchar_t* name : {L"0", L"1", L"2", L"3"})
        folders.AppendItem(Path(name));

    // Only the file name of the argument is looked up; its own directory plays no part.
    EXPECT_EQ(File::FindInDirectories(L"elsewhere/wanted", folders), second);
    // A path that already names a file is returned as it is, although folder 2 comes earlier in
    // the list.
    EXPECT_EQ(File::FindInDirectories(third, folders), third);
    EXPECT_EQ(File::FindInDirectories(L"unknown", folders), L"");
}

TEST_F(FileUtilities, DeleteRecursiveReportsWhatStays) {
    File::SetReadOnly(Put(L"t\\first"), true);
    File::SetReadOnly(Put(L"t\\a\\deeper"), true);
    Put(L"t\\b\\c\\plain.txt");
    Put(L"t\\.dot\\f");

    // The read-only files make this fail, but it carries on past them and removes what it can,
    // such as t\b.
    EXPECT_EQ(File::DeleteRecursive(Path(L"t"), false), E_FAIL);
    EXPECT_FALSE(Has(L"t\\b"));
    EXPECT_TRUE(Has(L"t\\first"));

    // The flag removes the read-only file, but t can't go, because directories whose names start
    // with a dot are passed over.
    EXPECT_EQ(File::DeleteRecursive(Path(L"t"), true), E_FAIL);
    EXPECT_FALSE(Has(L"t\\first"));
    EXPECT_TRUE(Has(L"t\\.dot\\f"));

    // Success shows that this file was still there, since a missing path gives E_FAIL, as in the
    // last line. So the flag reached the read-only file directly in t but not the one in its
    // subdirectory.
    EXPECT_EQ(File::DeleteRecursive(Path(L"t\\a\\deeper"), true), 0);
    // Named directly, a dot directory is deleted, and t can then go as well.
    EXPECT_EQ(File::DeleteRecursive(Path(L"t\\.dot\\."), false), 0);
    EXPECT_EQ(File::DeleteRecursive(Path(L"t"), false), 0);
    EXPECT_FALSE(Has(L"t"));
    EXPECT_EQ(File::DeleteRecursive(Path(L"t"), false), E_FAIL);
}

TEST_F(FileUtilities, DeleteRecursiveLeavesADirectoryWhoseListingFails) {
    using enum BrokenListing::Fault;
    const wchar_t* const files[] = {L"t\\broken\\a", L"t\\broken\\b", L"t\\broken\\unreadable"};
    const wchar_t* const deeper = L"t\\broken\\sub\\c";
    // Its files are listed first, and then its subdirectories.
    const struct {
        const char* why;
        BrokenListing::Fault fault;
        // Which listing of "broken" fails: 1 is that of its files, 2 that of its subdirectories.
        int listing;
        DWORD error;
        // Both listings must be complete before anything in the folder is deleted, so a failure in
        // either keeps files and subdirectories alike. ERROR_FILE_NOT_FOUND and
        // ERROR_NO_MORE_FILES only mean that there is nothing to list, so the other half is still
        // deleted. ERROR_PATH_NOT_FOUND counts as a failure.
        bool filesStay, deeperStays;
    } rows[] = {
        {"files can't be listed", kCannotBegin, 1, ERROR_ACCESS_DENIED, true, true},
        {"subdirectories can't be listed", kCannotBegin, 2, ERROR_PATH_NOT_FOUND, true, true},
        {"the files' listing breaks off", kBreaksOff, 1, 0, true, true},
        {"the subdirectories' listing breaks off", kBreaksOff, 2, 0, true, true},
        {"no file is found", kCannotBegin, 1, ERROR_FILE_NOT_FOUND, true, false},
        {"no subdirectory is found", kCannotBegin, 2, ERROR_NO_MORE_FILES, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // An earlier row may have deleted any of these, so the tree is rebuilt for each.
        for (const wchar_t* name : files)
            Put(name);
        Put(deeper);
        Put(L"t\\f");
        Put(L"t\\sound\\f");
        {
            const BrokenListing broken(row.fault, row.listing, row.error);
            // The result is E_FAIL in each row, because "broken" keeps at least part of its
            // contents.
            EXPECT_EQ(File::DeleteRecursive(Path(L"t"), false), E_FAIL);
        }
        for (const wchar_t* name : files)
            EXPECT_EQ(Has(name), row.filesStay) << name;
        EXPECT_EQ(Has(deeper), row.deeperStays);
        // The trouble stays within the one folder: its neighbours in t are deleted as usual.
        EXPECT_FALSE(Has(L"t\\f"));
        EXPECT_FALSE(Has(L"t\\sound"));
    }
}

TEST_F(FileUtilities, AListingThatCanNotBeginFindsNothing) {
    using enum BrokenListing::Fault;
    Put(L"broken\\f");
    Put(L"broken\\sub\\f");
    Put(L"broken\\unreadable");
    WideStringArray paths;
    // A leftover item shows whether the array is cleared even when the search can't begin.
    paths.AppendItem(L"stale");
    {
        const BrokenListing broken(kCannotBegin, 1, ERROR_ACCESS_DENIED);
        // A search that can't begin counts as an empty result, so 0 is returned and not an error.
        // One that breaks off, as in the last block, is E_FAIL.
        EXPECT_EQ(File::ListFiles(Path(L"broken"), L"*", paths), 0);
    }
    EXPECT_EQ(paths.GetCount(), 0u);
    {
        const BrokenListing broken(kCannotBegin, 1, ERROR_ACCESS_DENIED);
        EXPECT_EQ(File::ListDirectories(Path(L"broken"), paths), 0);
    }
    EXPECT_EQ(paths.GetCount(), 0u);
    {
        const BrokenListing broken(kBreaksOff, 1, 0);
        EXPECT_EQ(File::ListFiles(Path(L"broken"), L"*", paths), E_FAIL);
    }
}

TEST_F(FileUtilities, DeleteRecursiveNeverFollowsALink) {
    Put(L"outside\\precious");
    Put(L"t\\f");
    // One link lies inside the tree to be deleted, and the other is itself the path to delete.
    const DirectoryLink inner(Path(L"t\\link"), Path(L"outside"));
    const DirectoryLink top(Path(L"link"), Path(L"outside"));

    // Under Wine the links can't be removed, so the calls report failure there. The target must
    // survive either way.
    const i32 expected = DirectoryLink::IsRemovable() ? 0 : E_FAIL;
    EXPECT_EQ(File::DeleteRecursive(Path(L"t"), true), expected);
    // The separator at the end makes Windows resolve the path to the link's target, so the link is
    // easy to miss.
    EXPECT_EQ(File::DeleteRecursive(Path(L"link\\"), true), expected);
    EXPECT_FALSE(Has(L"t\\f"));
    EXPECT_TRUE(Has(L"outside\\precious"));
}

TEST_F(FileUtilities, DeleteRecursiveNeverTakesALinkForItsNamesake) {
    Put(L"outside\\precious");
    // This is an ordinary directory with the link's name but without its final space. The dot
    // directory keeps it from being deleted.
    Put(L"t\\link\\.stays\\f");
    // Only the literal form of a path keeps a space at its end.
    const DirectoryLink link(WideString(LR"(\\?\)") + Path(L"t\\link "), Path(L"outside"));

    for (const wchar_t* name : {L"t", L"t\\link ", L"t\\link \\"}) {
        // Windows drops a space at the end of a normal path, so "t\link " would lead to the
        // namesake, which is no link. The result isn't checked, only that the link's target is
        // untouched.
        File::DeleteRecursive(Path(name), true);
        EXPECT_TRUE(Has(L"outside\\precious")) << name;
    }
}

TEST_F(FileUtilities, ModificationTimeIsLocal) {
    std::tm local{};
    local.tm_year = 2024 - 1900, local.tm_mon = 1, local.tm_mday = 29;
    // With tm_isdst at -1, _mktime64 works out for itself whether daylight saving time applies.
    local.tm_hour = 13, local.tm_min = 14, local.tm_sec = 15, local.tm_isdst = -1;
    const i64 secondsSince1601 = _mktime64(&local) + 11'644'473'600;
    // A FILETIME counts units of 100 ns, so 6,789,000 of them are 678.9 ms. The expected 678 shows
    // that the rest is cut off and not rounded.
    const auto written = std::bit_cast<FILETIME>(secondsSince1601 * 10'000'000 + 6'789'000);
    const WideString path = Put(L"f");
    {
        // Opened without sharing, so the handle has to be closed before the time is read back.
        const UniqueHandle file(
            CreateFileW(path.GetText(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &written));
    }

    File::TimeFields time;
    EXPECT_EQ(File::GetModificationTime(path, &time), 0);
    EXPECT_EQ(File::GetModificationTime(Folder(), &time), E_INVALIDARG);
    // Months count from 1, where tm_mon counts from 0. The 4 after the month is the weekday,
    // Thursday, counted from Sunday as 0.
    EXPECT_EQ((std::bit_cast<std::array<i32, 8>>(time)),
              (std::array{2024, 2, 4, 29, 13, 14, 15, 678}));
}

TEST_F(FileUtilities, LongPathIsExpandedOrUnchanged) {
    const WideString path = Put(L"a rather long name.text");
    wchar_t shortPath[MAX_PATH];
    // On a volume without short names this gives the long path back, and the check below still
    // holds.
    ASSERT_GT(GetShortPathNameW(path.GetText(), shortPath, MAX_PATH), 0u);
    EXPECT_EQ(File::GetFileName(File::GetLongPath(shortPath)), L"a rather long name.text");
    // A path that doesn't exist can't be expanded and comes back unchanged.
    EXPECT_EQ(File::GetLongPath(Path(L"MISSIN~1")), Path(L"MISSIN~1"));
}

TEST_F(FileUtilities, ChecksumsAgreeWithKnownValues) {
    const struct {
        std::string contents;
        u32 crc;
        const wchar_t* md5;
    } rows[] = {
        {"", 0, L"d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", 0x352441C2, L"900150983cd24fb0d6963f7d28e17f72"},
        {"123456789", 0xCBF43926, L"25f9e794323b453885f5181f1b624d0b"},
        {std::string(4096, '\0'), 0xC71C0011, L"620f0b67a91f7f74151bc5be745b7110"},
        {std::string(1'000'000, 'a'), 0xDC25BFBC, L"7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.contents.size());
        const WideString path = Put(L"f", row.contents);
        // Starts at a value other than 0, so that for the empty file the 0 is seen to be written.
        u32 crc = 1;
        WideString md5 = L"stale";
        EXPECT_EQ(File::GetCrc32(path, &crc), 0);
        EXPECT_EQ(crc, row.crc);
        EXPECT_EQ(File::GetMd5(path, md5), 0);
        EXPECT_STREQ(md5.GetText(), row.md5);
    }
}

TEST_F(FileUtilities, MissingFileHasNoChecksum) {
    u32 crc = 1;
    WideString md5 = L"stale";
    EXPECT_EQ(File::GetCrc32(Path(L"missing"), &crc), E_FAIL);
    // On failure the CRC output is left as it was, while the MD5 text is emptied.
    EXPECT_EQ(crc, 1u);
    EXPECT_EQ(File::GetMd5(Path(L"missing"), md5), E_FAIL);
    EXPECT_EQ(md5, L"");
}

TEST(FileMd5, ReadThatBreaksOffGivesNoDigest) {
    // The process ID keeps test runs at the same time from sharing a pipe.
    const WideString name =
        WideString(LR"(\\.\pipe\BreaksOff)") + WideString::FromNumber(GetCurrentProcessId());
    const UniqueHandle pipe(
        CreateNamedPipeW(name.GetText(), PIPE_ACCESS_OUTBOUND, 0, 1, 0, 0, 0, nullptr));
    ASSERT_TRUE(pipe);
    // Needs a thread of its own, because GetMd5 opens and reads the other end on this one.
    // Declared after the pipe, it is joined before the handle is closed.
    const std::jthread writer([&] {
        DWORD written;
        ConnectNamedPipe(pipe.Get(), nullptr);
        EXPECT_TRUE(WriteFile(pipe.Get(), "abc", 3, &written, nullptr));
        // Waits until the reader has taken the three bytes. Disconnecting then makes its next read
        // fail, after part of the data has already been hashed.
        FlushFileBuffers(pipe.Get());
        DisconnectNamedPipe(pipe.Get());
    });

    WideString md5;
    EXPECT_EQ(File::GetMd5(name, md5), E_FAIL);
    // The digest of "abc" alone must not come out as if it were the whole.
    EXPECT_EQ(md5, L"");
}

}  // namespace
}  // namespace Duvi
