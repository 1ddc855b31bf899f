// The judge of a test program takes GoogleTest's premature-exit file, left in place, for an early
// end. These tests start copies of this program, which run the disabled tests below.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "Support/Threads.h"

namespace Support {
namespace {

constexpr wchar_t kMarkVariable[] = L"TEST_PREMATURE_EXIT_FILE";

// Runs a copy of this program on one test, which it may run although it is disabled, and returns
// its exit code. With a mark given, the copy alone is handed that path.
DWORD RunCopy(const std::wstring& test, const wchar_t* mark = nullptr) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(path) + L"\" --gtest_also_run_disabled_tests " +
                        L"--gtest_filter=UnfinishedMark." + test;
    wchar_t inherited[MAX_PATH] = L"";
    GetEnvironmentVariableW(kMarkVariable, inherited, MAX_PATH);
    if (mark)
        SetEnvironmentVariableW(kMarkVariable, mark);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    const bool ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &started);
    SetEnvironmentVariableW(kMarkVariable, *inherited ? inherited : nullptr);
    if (!ok)
        return ~0u;
    const Duvi::UniqueHandle process(started.hProcess), thread(started.hThread);
    DWORD code = ~0u;
    if (WaitForSingleObject(process.Get(), kWaitLimitMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.Get(), &code);
    return code;
}

TEST(UnfinishedMark, StaysAfterAnEarlyEndAlthoughACopyOfTheProgramEndedNormally) {
    wchar_t folder[MAX_PATH], mark[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    ASSERT_NE(GetTempFileNameW(folder, L"mrk", 0, mark), 0u);
    DeleteFileW(mark);

    EXPECT_EQ(RunCopy(L"DISABLED_StartsACopyAndEndsEarly", mark), 0u);
    EXPECT_NE(GetFileAttributesW(mark), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(mark);
}

TEST(UnfinishedMark, DISABLED_StartsACopyAndEndsEarly) {
    EXPECT_EQ(RunCopy(L"DISABLED_Passes"), 0u);
    std::_Exit(0);
}

TEST(UnfinishedMark, DISABLED_Passes) {}

}  // namespace
}  // namespace Support
