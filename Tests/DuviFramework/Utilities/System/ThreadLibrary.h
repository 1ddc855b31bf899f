#pragma once

#include <windows.h>

/// ThreadLibrary.dll has threads in every state among its globals, from its load to its unload.
namespace ThreadLibrary {

inline constexpr wchar_t kFileName[] = L"ThreadLibrary.dll";

/// The exit code of a process in which the library's globals were all destroyed.
inline constexpr UINT kCleanExitCode = 42;

/// Has `*count` raised when the last global is destroyed.
using CountUnload = void(int* count);

/// Returns when the started threads are in their routines.
using WaitForThreads = void();

/// Starts a thread that destroys its own Thread, sets `destroyed`, and waits for `proceed`.
using StartOrphan = void(HANDLE destroyed, HANDLE proceed);

/// Returns when threads hold the library's locks for good.
using PrepareForExit = void();

template <class Function>
Function* Find(HMODULE library, const char* name) {
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

}  // namespace ThreadLibrary
