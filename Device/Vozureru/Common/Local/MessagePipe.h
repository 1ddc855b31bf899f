#pragma once

#include <windows.h>

#include <algorithm>
#include <span>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/Storage/ByteReader.h"
#include "Vozureru/Common/Integers.h"

/// A moment by which several waits must all be over.
class Deadline {
public:
    /// INFINITE gives one that never comes.
    explicit Deadline(u32 limitMs) : mStart(GetTickCount64()), mLimitMs(limitMs) {}

    u32 GetRemainingMs() const {
        if (mLimitMs == INFINITE)
            return INFINITE;
        return mLimitMs - static_cast<u32>(std::min<u64>(GetTickCount64() - mStart, mLimitMs));
    }

    bool HasPassed() const { return GetRemainingMs() == 0; }

private:
    u64 mStart;
    u32 mLimitMs;
};

/// The client's end of a message pipe, whose transfers can be given up. For one thread at a time.
/// No transfer outlasts the call that began it.
class MessagePipe {
public:
    struct Transfer {
        /// ERROR_SUCCESS, ERROR_MORE_DATA when the message goes on, ERROR_OPERATION_ABORTED when it
        /// was given up before anything moved, or the pipe's own error.
        DWORD error;
        DWORD size;
    };

    /// Makes one attempt, and returns the Windows error code.
    [[nodiscard]] DWORD Open(const wchar_t* name);

    /// Must succeed once, between Open and the first transfer.
    [[nodiscard]] bool EnterMessageMode();

    void Close();

    /// Reads one message, or as much of it as fits. Gives up at the deadline, or when the event
    /// `interrupt`, which may be null, is set.
    [[nodiscard]] Transfer Read(std::span<u8> room, const Deadline& deadline, HANDLE interrupt);

    [[nodiscard]] bool Write(Duvi::ByteSpan message, const Deadline& deadline);

private:
    template <class Start>
    Transfer Perform(Start start, const Deadline& deadline, HANDLE interrupt);

    Duvi::UniqueHandle mPipe;
    Duvi::UniqueHandle mTransferDone;
};
