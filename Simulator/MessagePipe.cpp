#include "Simulator/MessagePipe.h"

#include <system_error>
#include <utility>

namespace Simulator {
namespace {

constexpr DWORD kBufferSize = 4096;

}  // namespace

MessagePipe::MessagePipe(const std::wstring& name)
    : mDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    mPipe.Reset(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 1, kBufferSize,
        kBufferSize, 0, nullptr));
    if (!mPipe || !mDone)
        throw std::system_error(GetLastError(), std::system_category(), "can't create a pipe");
}

bool MessagePipe::Accept(Duvi::u32 timeoutMs) {
    OVERLAPPED io{};
    io.hEvent = mDone.Get();
    if (ConnectNamedPipe(mPipe.Get(), &io))
        return true;

    // A client may have come, and even gone, before the call.
    if (const DWORD error = GetLastError(); error != ERROR_IO_PENDING)
        return error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA;

    if (WaitForSingleObject(mDone.Get(), timeoutMs) != WAIT_OBJECT_0)
        CancelIoEx(mPipe.Get(), &io);
    DWORD unused = 0;
    return GetOverlappedResult(mPipe.Get(), &io, &unused, TRUE);
}

void MessagePipe::DropClient() {
    // This fails the writes in progress, whose memory the system uses until they have ended.
    DisconnectNamedPipe(mPipe.Get());
    for (const Write& write : mWrites) {
        while (!HasOverlappedIoCompleted(&write.io))
            Sleep(1);
    }
    mWrites.clear();
}

bool MessagePipe::Receive(Bytes& bytes) {
    Duvi::u8 part[kBufferSize];
    OVERLAPPED io{};
    io.hEvent = mDone.Get();
    if (!ReadFile(mPipe.Get(), part, sizeof(part), nullptr, &io) &&
        GetLastError() != ERROR_IO_PENDING)
        return false;

    DWORD size = 0;
    if (!GetOverlappedResult(mPipe.Get(), &io, &size, TRUE))
        return false;
    bytes.insert(bytes.end(), part, part + size);
    return true;
}

void MessagePipe::Send(Bytes message) {
    while (!mWrites.empty() && HasOverlappedIoCompleted(&mWrites.front().io))
        mWrites.pop_front();

    Write& write = mWrites.emplace_back(Write{std::move(message)});
    if (!WriteFile(mPipe.Get(), write.message.data(), static_cast<DWORD>(write.message.size()),
                   nullptr, &write.io) &&
        GetLastError() != ERROR_IO_PENDING)
        mWrites.pop_back();
}

}  // namespace Simulator
