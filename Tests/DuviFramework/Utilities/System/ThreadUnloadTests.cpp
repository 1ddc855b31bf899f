#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/System/TestJobs.h"
#include "DuviFramework/Utilities/System/ThreadLibrary.h"
#include "Support/ProcessProbes.h"

namespace Duvi {
namespace {

using namespace ThreadLibrary;

class ThreadUnload : public testing::Test {
protected:
    HMODULE Load() {
        const HMODULE library = LoadLibraryW(kFileName);
        Find<CountUnload>(library, "CountUnload")(&mUnloads);
        return library;
    }

    bool AwaitThreadsGone() const {
        return Support::WaitUntil([&] { return Support::CountThreads() <= mThreads; });
    }

    const int mThreads = Support::CountThreads();
    int mUnloads = 0;
};

TEST_F(ThreadUnload, ALibraryIsFreedWithThreadsRunningStartingAndNeverStarted) {
    const int handles = Support::CountOpenHandles();
    for (int round = 1; round <= 200; ++round) {
        const HMODULE library = Load();
        if (round % 2 == 0)
            Find<WaitForThreads>(library, "WaitForThreads")();
        const ULONGLONG start = GetTickCount64();
        ASSERT_TRUE(FreeLibrary(library));
        ASSERT_LT(GetTickCount64() - start, kPromptMs);
        ASSERT_EQ(mUnloads, round);
        // A straggler would otherwise find the next load where its code used to be.
        ASSERT_TRUE(AwaitThreadsGone());
    }
    EXPECT_LE(Support::CountOpenHandles(), handles);
}

TEST_F(ThreadUnload, AThreadThatDestroyedItselfKeepsTheLibraryLoadedUntilItEnds) {
    TrafficLight destroyed;
    TrafficLight proceed;
    const HMODULE library = Load();
    Find<StartOrphan>(library, "StartOrphan")(destroyed.GetHandle(), proceed.GetHandle());
    ASSERT_TRUE(Await(destroyed));
    ASSERT_TRUE(FreeLibrary(library));
    EXPECT_EQ(mUnloads, 0);

    proceed.Set();
    ASSERT_TRUE(AwaitThreadsGone());
    EXPECT_EQ(mUnloads, 1);
    EXPECT_EQ(GetModuleHandleW(kFileName), nullptr);
}

TEST_F(ThreadUnload, AProcessExitsWhileItsThreadsRunAndHoldLocks) {
    wchar_t command[] = L"ThreadLibraryHost.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created{};
    ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &created));
    const UniqueHandle process(created.hProcess);
    const UniqueHandle thread(created.hThread);

    WaitForSingleObject(process.Get(), kPromptMs);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.Get(), &exitCode);
    TerminateProcess(process.Get(), 1);
    EXPECT_EQ(exitCode, kCleanExitCode);
}

}  // namespace
}  // namespace Duvi
