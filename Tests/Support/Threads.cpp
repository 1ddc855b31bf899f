#include "Support/Threads.h"

#include <windows.h>

#include <atomic>
#include <exception>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Support {

bool WaitUntil(const std::function<bool()>& condition, Duvi::u32 limitMs) {
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    while (!condition()) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(1);
    }
    return true;
}

void RunOnThreads(int count, const std::function<void(int index)>& work) {
    std::atomic<int> started = 0;
    std::vector<std::exception_ptr> failures(count);
    const auto run = [&](int index) {
        // Threads woken from a wait would start too far apart to race.
        for (++started; started < count;)
            SwitchToThread();
        try {
            work(index);
        } catch (...) {
            failures[index] = std::current_exception();
        }
    };

    std::vector<std::thread> threads;
    for (int index = 0; index < count; ++index)
        threads.emplace_back(run, index);
    for (std::thread& thread : threads)
        thread.join();

    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

namespace {

struct StackCall {
    const std::function<void()>& work;
    std::exception_ptr failure;
    bool hasReturned = false;
};

DWORD WINAPI RunStackCall(void* context) {
    StackCall& call = *static_cast<StackCall*>(context);
    try {
        call.work();
    } catch (...) {
        call.failure = std::current_exception();
    }
    call.hasReturned = true;
    return 0;
}

}  // namespace

void RunWithStackOf(Duvi::u32 stackBytes, const std::function<void()>& work) {
    StackCall call{work, nullptr};
    const HANDLE thread = CreateThread(nullptr, stackBytes, RunStackCall, &call,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        throw std::runtime_error("can't start a thread");
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (call.failure)
        std::rethrow_exception(call.failure);
    if (!call.hasReturned)
        throw std::runtime_error("the thread ended inside its work, as an overflow ends it");
}

}  // namespace Support
