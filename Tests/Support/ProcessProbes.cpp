#include "Support/ProcessProbes.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>
#include <stdexcept>

#include "DuviFramework/ObjectBase/UniqueResource.h"

namespace Support {
namespace {

// Wine reports success and a count of 0 for the whole process, and listing the system's handle
// table can crash its server. Its handles are the slots of a per-process table, 4 apart from 4 up,
// and a new one takes the lowest free slot; asking after each slot in turn involves this process
// alone. The count stops after a run of free slots longer than any that a test leaves below a
// handle that it still holds.
int CountSlotsThatAnswer() {
    constexpr std::uintptr_t kSlotStep = 4;
    constexpr std::uintptr_t kFreeRunLimit = 1024;
    int count = 0;
    std::uintptr_t freeRun = 0;
    for (std::uintptr_t value = kSlotStep; freeRun < kFreeRunLimit; value += kSlotStep) {
        DWORD flags;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            freeRun = 0;
        } else {
            ++freeRun;
        }
    }
    return count;
}

}  // namespace

int CountOpenHandles() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count != 0 ? static_cast<int>(count) : CountSlotsThatAnswer();
}

int CountThreads() {
    const Duvi::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot)
        throw std::runtime_error("can't list the system's threads");

    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL found = Thread32First(snapshot.Get(), &entry); found;
         found = Thread32Next(snapshot.Get(), &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    return count;
}

}  // namespace Support
