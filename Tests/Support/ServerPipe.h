#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/Storage/ByteReader.h"
#include "Support/Hex.h"

namespace Support {

/// The serving end of a message pipe. Accept(), Read() and Write() block, and fail as soon as
/// another thread calls Open() or Close(). Those two must not run at the same time.
class ServerPipe {
public:
    explicit ServerPipe(std::wstring name);

    /// Replaces the pipe with one that no client has used. The name never ceases to exist
    /// meanwhile.
    void Open();
    void Close() { Replace({}); }

    bool Accept();
    std::optional<Bytes> Read();
    bool Write(Duvi::ByteSpan message);

private:
    /// MinGW's std::shared_mutex never closes its handles, and tests count those.
    struct SharedLock {
        void lock() { AcquireSRWLockExclusive(&state); }
        void unlock() { ReleaseSRWLockExclusive(&state); }
        void lock_shared() { AcquireSRWLockShared(&state); }
        void unlock_shared() { ReleaseSRWLockShared(&state); }

        SRWLOCK state{};
    };

    void Replace(Duvi::UniqueHandle pipe);

    /// Starts an overlapped operation, waits for its end and returns its error code.
    DWORD Await(const std::function<BOOL(OVERLAPPED*)>& start, DWORD& transferred);

    const std::wstring mName;
    const Duvi::UniqueHandle mReplacing;
    SharedLock mLock;
    Duvi::UniqueHandle mPipe;
};

}  // namespace Support
