#pragma once

#include "Support/Hex.h"
#include "Support/Threads.h"
#include "Vozureru/Common/Network/WinsockUse.h"
#include "Vozureru/Common/UniqueSocket.h"

namespace Support {

/// A blocking socket on the loopback, for the far end of a test. Set-up failures throw.
class PlainSocket {
public:
    /// Port 0 lets the system choose.
    static PlainSocket Listener();
    static PlainSocket Udp(Duvi::u16 port = 0);
    static PlainSocket ConnectedTo(Duvi::u16 port);

    PlainSocket() = default;

    explicit operator bool() const { return static_cast<bool>(mSocket); }
    SOCKET Get() const { return mSocket.Get(); }
    Duvi::u16 GetPort() const;

    [[nodiscard]] PlainSocket Accept();
    void Connect(Duvi::u16 port);

    /// A peer that has gone is no error.
    void Send(const Bytes& bytes);
    void SendTo(Duvi::u16 port, const Bytes& datagram);

    [[nodiscard]] bool IsReadable(Duvi::u32 limitMs = kWaitLimitMs) const;

    /// One read, of at most `limit` bytes. It is empty when the peer has gone or stays silent.
    Bytes Receive(std::size_t limit = 65536);
    Bytes ReceiveFrom(Duvi::u16& port);

    /// Reads a stream until it has `count` bytes, or ends.
    Bytes ReceiveExactly(std::size_t count);

private:
    explicit PlainSocket(SOCKET socket) : mSocket(socket) {}
    static PlainSocket Open(int type, Duvi::u16 port);

    // Each object has its own, whatever is moved in or out.
    struct Startup {
        Startup() = default;
        Startup(const Startup&) {}
        Startup& operator=(const Startup&) { return *this; }

        WinsockUse use;
    };

    Startup mStartup;
    UniqueSocket mSocket;
};

}  // namespace Support
