#include "Support/HeapCalls.h"

#include <atomic>
#include <cstddef>

namespace {

std::atomic<bool> gIsCounting = false;
std::atomic<int> gCalls = 0;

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
    return Count(__real_malloc(size));
}

void* __wrap_calloc(std::size_t count, std::size_t size) {
    return Count(__real_calloc(count, size));
}

void* __wrap_realloc(void* block, std::size_t size) {
    return Count(__real_realloc(block, size));
}

}  // extern "C"

int Support::CountHeapCalls(const std::function<void()>& work) {
    gCalls = 0;
    gIsCounting = true;
    work();
    gIsCounting = false;
    return gCalls;
}
