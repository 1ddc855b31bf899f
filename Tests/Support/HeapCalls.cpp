#include "Support/HeapCalls.h"

#include <windows.h>

#include <atomic>
#include <cstddef>

namespace {

std::atomic<bool> gIsCounting = false;
std::atomic<int> gCalls = 0;

// The thread whose calls are numbered, and how many more it makes before the one that is refused.
// No thread-local storage: its first use on a thread may itself ask the heap.
std::atomic<DWORD> gFailingThread = 0;
std::atomic<int> gCallsBeforeFailure = 0;

bool Refuses() {
    if (gFailingThread != GetCurrentThreadId() || gCallsBeforeFailure-- > 0)
        return false;
    gFailingThread = 0;
    return true;
}

void* Count(void* block) {
    if (gIsCounting)
        ++gCalls;
    return block;
}

}  // namespace

// The linker's --wrap sends the program's calls here.
extern "C" {

void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);

void* __wrap_malloc(std::size_t size) {
    return Refuses() ? nullptr : Count(__real_malloc(size));
}

void* __wrap_calloc(std::size_t count, std::size_t size) {
    return Refuses() ? nullptr : Count(__real_calloc(count, size));
}

// A refused realloc leaves the block as it was.
void* __wrap_realloc(void* block, std::size_t size) {
    return Refuses() ? nullptr : Count(__real_realloc(block, size));
}

}  // extern "C"

int Support::CountHeapCalls(const std::function<void()>& work) {
    gCalls = 0;
    gIsCounting = true;
    work();
    gIsCounting = false;
    return gCalls;
}

bool Support::FailHeapCall(int ordinal, const std::function<void()>& work) {
    gCallsBeforeFailure = ordinal - 1;
    gFailingThread = GetCurrentThreadId();
    work();
    return gFailingThread.exchange(0) == 0;
}
