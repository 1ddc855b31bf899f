#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

constexpr UINT kCrashExitCode = 3;

// Ends the process without running the destructors of a program whose state is broken.
void FailAtOnce() {
    TerminateProcess(GetCurrentProcess(), kCrashExitCode);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* crash) {
    std::printf("[ CRASHED  ] exception 0x%08lX at %p\n", crash->ExceptionRecord->ExceptionCode,
                crash->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    FailAtOnce();
    return EXCEPTION_EXECUTE_HANDLER;
}

void OnAbort(int) {
    std::puts("[ CRASHED  ] aborted");
    std::fflush(stdout);
    FailAtOnce();
}

}  // namespace

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(OnCrash);
    std::signal(SIGABRT, OnAbort);

    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();

    // A mistyped filter must not look like success.
    return testing::UnitTest::GetInstance()->test_to_run_count() == 0 ? 1 : result;
}
