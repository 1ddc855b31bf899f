#include "Support/ProcessProbes.h"

#include <windows.h>

#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "DuviFramework/ObjectBase/UniqueResource.h"

namespace Support {
namespace {

int CountInSystemHandleTable() {
    constexpr auto kBufferTooSmall = static_cast<NTSTATUS>(0xC0000004);
    std::vector<std::byte> buffer(64 * 1024);
    NTSTATUS status;
    while ((status = NtQuerySystemInformation(SystemHandleInformation, buffer.data(),
                                              static_cast<ULONG>(buffer.size()), nullptr)) ==
           kBufferTooSmall)
        buffer.resize(buffer.size() * 2);
    if (!NT_SUCCESS(status))
        throw std::runtime_error("can't list the system's handles");

    const auto* table = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    return static_cast<int>(std::count_if(
        table->Handle, table->Handle + table->Count,
        [](const SYSTEM_HANDLE_ENTRY& entry) { return entry.OwnerPid == GetCurrentProcessId(); }));
}

}  // namespace

int CountOpenHandles() {
    // Wine reports success and a count of 0.
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count != 0 ? static_cast<int>(count) : CountInSystemHandleTable();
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
