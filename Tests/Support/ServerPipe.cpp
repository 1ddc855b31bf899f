#include "Support/ServerPipe.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

namespace Support {
namespace {

constexpr DWORD kBufferSize = 4096;

Duvi::UniqueHandle MakeEvent() {
    return Duvi::UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

}  // namespace

ServerPipe::ServerPipe(std::wstring name) : mName(std::move(name)), mReplacing(MakeEvent()) {}

void ServerPipe::Open() {
    Duvi::UniqueHandle pipe(
        CreateNamedPipeW(mName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_REJECT_REMOTE_CLIENTS,
                         PIPE_UNLIMITED_INSTANCES, kBufferSize, kBufferSize, 0, nullptr));
    if (!pipe)
        throw std::runtime_error("can't create a pipe");
    Replace(std::move(pipe));
}

bool ServerPipe::Accept() {
    DWORD unused = 0;
    const DWORD error =
        Await([&](OVERLAPPED* io) { return ConnectNamedPipe(mPipe.Get(), io); }, unused);

    // A client may have come, and even gone, before the call.
    return error == ERROR_SUCCESS || error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA;
}

std::optional<Bytes> ServerPipe::Read() {
    Bytes message;
    DWORD error = ERROR_MORE_DATA;
    while (error == ERROR_MORE_DATA) {
        Duvi::u8 part[kBufferSize];
        DWORD size = 0;
        error = Await(
            [&](OVERLAPPED* io) { return ReadFile(mPipe.Get(), part, sizeof(part), nullptr, io); },
            size);
        message.insert(message.end(), part, part + size);
    }
    return error == ERROR_SUCCESS ? std::optional(message) : std::nullopt;
}

bool ServerPipe::Write(Duvi::ByteSpan message) {
    const auto write = [&](OVERLAPPED* io) {
        return WriteFile(mPipe.Get(), message.data(), static_cast<DWORD>(message.size()), nullptr,
                         io);
    };
    DWORD written = 0;
    return Await(write, written) == ERROR_SUCCESS;
}

void ServerPipe::Replace(Duvi::UniqueHandle pipe) {
    SetEvent(mReplacing.Get());
    const std::unique_lock lock(mLock);
    mPipe = std::move(pipe);
    ResetEvent(mReplacing.Get());
}

DWORD ServerPipe::Await(const std::function<BOOL(OVERLAPPED*)>& start, DWORD& transferred) {
    const std::shared_lock lock(mLock);
    const Duvi::UniqueHandle done = MakeEvent();
    OVERLAPPED io{};
    io.hEvent = done.Get();

    const DWORD error = start(&io) ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_IO_PENDING) {
        const HANDLE events[] = {done.Get(), mReplacing.Get()};
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
            CancelIoEx(mPipe.Get(), &io);
    } else if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) {
        return error;
    }
    return GetOverlappedResult(mPipe.Get(), &io, &transferred, TRUE) ? ERROR_SUCCESS
                                                                     : GetLastError();
}

}  // namespace Support
