#include "Vozureru/Common/Local/MessagePipe.h"

DWORD MessagePipe::Open(const wchar_t* name) {
    mPipe.Reset(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr));
    return mPipe ? ERROR_SUCCESS : GetLastError();
}

bool MessagePipe::EnterMessageMode() {
    mTransferDone.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DWORD mode = PIPE_READMODE_MESSAGE;
    return mTransferDone && SetNamedPipeHandleState(mPipe.Get(), &mode, nullptr, nullptr);
}

void MessagePipe::Close() {
    mPipe.Reset();
    mTransferDone.Reset();
}

MessagePipe::Transfer MessagePipe::Read(std::span<u8> room, const Deadline& deadline,
                                        HANDLE interrupt) {
    const auto read = [&](OVERLAPPED* io) {
        return ReadFile(mPipe.Get(), room.data(), static_cast<DWORD>(room.size()), nullptr, io);
    };
    return Perform(read, deadline, interrupt);
}

bool MessagePipe::Write(Duvi::ByteSpan message, const Deadline& deadline) {
    const auto size = static_cast<DWORD>(message.size());
    const auto write = [&](OVERLAPPED* io) {
        return WriteFile(mPipe.Get(), message.data(), size, nullptr, io);
    };
    const Transfer transfer = Perform(write, deadline, nullptr);
    return transfer.error == ERROR_SUCCESS && transfer.size == size;
}

template <class Start>
MessagePipe::Transfer MessagePipe::Perform(Start start, const Deadline& deadline,
                                           HANDLE interrupt) {
    // A peer that is never late, but never done either, must not get past the deadline.
    if (deadline.HasPassed())
        return {ERROR_OPERATION_ABORTED, 0};

    OVERLAPPED io{};
    io.hEvent = mTransferDone.Get();
    const DWORD error = start(&io) ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_IO_PENDING) {
        const HANDLE events[] = {io.hEvent, interrupt};
        const DWORD woken =
            WaitForMultipleObjects(interrupt ? 2 : 1, events, FALSE, deadline.GetRemainingMs());
        if (woken != WAIT_OBJECT_0)
            CancelIoEx(mPipe.Get(), &io);
    } else if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) {
        return {error, 0};
    }

    // The system may use `io` and the bytes until even a cancelled transfer has ended.
    DWORD size = 0;
    const bool succeeded = GetOverlappedResult(mPipe.Get(), &io, &size, TRUE);
    return {succeeded ? ERROR_SUCCESS : GetLastError(), size};
}
