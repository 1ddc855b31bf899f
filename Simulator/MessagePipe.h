#pragma once

#include <windows.h>

#include <list>
#include <string>
#include <vector>

#include "DuviFramework/ObjectBase/Types.h"
#include "DuviFramework/ObjectBase/UniqueResource.h"

namespace Simulator {

using Bytes = std::vector<Duvi::u8>;

/// The serving end of a message pipe, for one client after another. Used by one thread.
class MessagePipe {
public:
    /// Throws std::system_error when the name is taken.
    explicit MessagePipe(const std::wstring& name);
    ~MessagePipe() { DropClient(); }

    /// Returns false when no client has come within the time.
    [[nodiscard]] bool Accept(Duvi::u32 timeoutMs);

    /// Also drops what the client hasn't read.
    void DropClient();

    /// Waits for the next bytes and appends them. Returns false when the client has gone.
    [[nodiscard]] bool Receive(Bytes& bytes);

    /// Never waits: a client may be too busy making requests to read its notifications.
    void Send(Bytes message);

private:
    struct Write {
        Bytes message;
        OVERLAPPED io{};
    };

    Duvi::UniqueHandle mPipe;
    Duvi::UniqueHandle mDone;
    std::list<Write> mWrites;
};

}  // namespace Simulator
