#include "Support/CrashReport.h"

#include <windows.h>

#include <cxxabi.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <typeinfo>

namespace Support {
namespace {

constexpr UINT kCrashExitCode = 3;
constexpr int kFramesShown = 16;

// The loader's own lock calls. They are looked up at the start, since a look-up takes that lock.
using LockLoaderCall = LONG(NTAPI*)(ULONG flags, ULONG* disposition, ULONG_PTR* cookie);
using UnlockLoaderCall = LONG(NTAPI*)(ULONG flags, ULONG_PTR cookie);
constexpr ULONG kTryOnly = 2;
constexpr ULONG kAcquired = 1;

LockLoaderCall gLockLoader = nullptr;
UnlockLoaderCall gUnlockLoader = nullptr;
DWORD gMainThread = 0;
bool gIsDeathTestChild = false;

// The report is put together in place, in a process that may have no heap to give, and written
// with one call, so that no other output comes between its parts.
class Report {
public:
    Report& operator<<(const char* text) {
        const std::size_t length = std::min(std::strlen(text), sizeof(mText) - mLength);
        std::memcpy(mText + mLength, text, length);
        mLength += length;
        return *this;
    }

    Report& Hex(std::uintptr_t value) {
        char digits[2 + 2 * sizeof(value) + 1];
        char* first = std::end(digits) - 1;
        *first = '\0';
        do {
            *--first = "0123456789abcdef"[value % 16];
            value /= 16;
        } while (value);
        *--first = 'x';
        *--first = '0';
        return *this << first;
    }

    void Write() const {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), mText, static_cast<DWORD>(mLength), &written,
                  nullptr);
    }

private:
    char mText[4096];
    std::size_t mLength = 0;
};

// A thread that ended while it held the loader lock holds it for ever, so nothing here waits for
// it.
class LoaderLock {
public:
    LoaderLock() {
        ULONG disposition = 0;
        mHeld = gLockLoader && gLockLoader(kTryOnly, &disposition, &mCookie) >= 0 &&
                disposition == kAcquired;
    }
    ~LoaderLock() {
        if (mHeld)
            gUnlockLoader(0, mCookie);
    }
    LoaderLock(const LoaderLock&) = delete;
    LoaderLock& operator=(const LoaderLock&) = delete;

    bool IsHeld() const { return mHeld; }

private:
    bool mHeld = false;
    ULONG_PTR mCookie = 0;
};

// Where `address` lies: in a named module, or on its own when the module can't be asked for. The
// wide name is read, since the narrow call asks the heap for room.
void AddPlace(Report& report, const void* address, const LoaderLock& loader) {
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH];
    DWORD length = 0;
    if (loader.IsHeld() && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                              static_cast<const wchar_t*>(address), &module)) {
        length = GetModuleFileNameW(module, path, std::size(path));
    }
    if (length == 0 || length == std::size(path)) {
        report.Hex(value);
        return;
    }
    const wchar_t* const slash = std::wcsrchr(path, L'\\');
    char name[MAX_PATH];
    std::size_t size = 0;
    for (const wchar_t* c = slash ? slash + 1 : path; *c; ++c)
        name[size++] = *c < 0x80 ? static_cast<char>(*c) : '?';
    name[size] = '\0';
    report << name << "+";
    report.Hex(value - reinterpret_cast<std::uintptr_t>(module));
}

// Adds who crashed and where it was called from, writes the report and ends the process, whose
// state is broken: its destructors are not to run.
[[noreturn]] void Finish(Report& report, DWORD lastError, const void* crashAddress = nullptr) {
    const LoaderLock loader;
    if (crashAddress) {
        report << " at ";
        AddPlace(report, crashAddress, loader);
    }
    const DWORD thread = GetCurrentThreadId();
    report << ", on thread ";
    report.Hex(thread) << (thread == gMainThread ? " (the main thread)" : " (not the main thread)");
    report << " of process ";
    report.Hex(GetCurrentProcessId()) << (gIsDeathTestChild ? " (a death test's child)" : "");
    // Often what made a check give up, when the check called abort.
    report << "; the thread's last error ";
    report.Hex(lastError);
    report << "\n             called from";

    void* frames[kFramesShown];
    const USHORT count = CaptureStackBackTrace(1, kFramesShown, frames, nullptr);
    // The walk may go on past a thread's first frame into what lies beyond it.
    for (USHORT frame = 0; frame < count && frames[frame]; ++frame) {
        report << " ";
        AddPlace(report, frames[frame], loader);
    }
    report << (loader.IsHeld() ? "\n" : " (no module named: the loader lock is taken)\n");
    report.Write();
    TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    for (;;)
        Sleep(INFINITE);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* crash) {
    const DWORD lastError = GetLastError();
    Report report;
    report << "[ CRASHED  ] exception ";
    report.Hex(crash->ExceptionRecord->ExceptionCode);
    Finish(report, lastError, crash->ExceptionRecord->ExceptionAddress);
}

void OnAbort(int) {
    const DWORD lastError = GetLastError();
    Report report;
    report << "[ CRASHED  ] aborted";
    Finish(report, lastError);
}

void OnTerminate() {
    const DWORD lastError = GetLastError();
    Report report;
    report << "[ CRASHED  ] std::terminate";
    // Thrown again in place, the exception being handled asks the heap for nothing, where a copy
    // of its pointer would.
    if (abi::__cxa_current_exception_type()) {
        try {
            throw;
        } catch (const std::exception& e) {
            report << " with " << typeid(e).name() << ": " << e.what();
        } catch (...) {
            report << " with an exception that is no std::exception";
        }
    }
    Finish(report, lastError);
}

}  // namespace

void ReportCrashes() {
    gMainThread = GetCurrentThreadId();
    gIsDeathTestChild =
        std::strstr(GetCommandLineA(), "--gtest_internal_run_death_test") != nullptr;
    const HMODULE loader = GetModuleHandleW(L"ntdll.dll");
    gLockLoader = reinterpret_cast<LockLoaderCall>(
        reinterpret_cast<void (*)()>(GetProcAddress(loader, "LdrLockLoaderLock")));
    gUnlockLoader = reinterpret_cast<UnlockLoaderCall>(
        reinterpret_cast<void (*)()>(GetProcAddress(loader, "LdrUnlockLoaderLock")));

    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(OnCrash);
    std::signal(SIGABRT, OnAbort);
    std::set_terminate(OnTerminate);
}

}  // namespace Support
