#include "Support/Threads.h"

#include <windows.h>

#include <atomic>
#include <exception>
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

}  // namespace Support
