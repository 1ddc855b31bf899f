#pragma once

#include <atomic>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "DuviFramework/ObjectBase/RCPtr.h"
#include "DuviFramework/Utilities/Storage/CountedBuffer.h"
#include "DuviFramework/Utilities/Storage/NetworkMACAddress.h"
#include "DuviFramework/Utilities/Storage/RCPtrArray.h"
#include "DuviFramework/Utilities/System/LightMutex.h"
#include "Vozureru/Common/Network/NetworkError.h"
#include "Vozureru/Common/Network/WinsockUse.h"
#include "Vozureru/Common/UniqueSocket.h"

/// One IPv4 socket, which closes with its last reference. Addresses and ports are in host order.
///
/// One thread may receive while others send. A `blocking` argument sets the socket's mode, which
/// then holds for sends too. A call that doesn't suit the socket's type or state gives
/// NETWORK_SOCKET_NOT_SET_CORRECTLY.
class LNetworkSocket : public virtual Duvi::LRefCountedObject {
public:
    using ScopedLock = Duvi::ScopedLockT<LNetworkSocket>;

    enum Type : u32 { kTcp = 0, kUdp = 1 };
    enum WaitMode : u32 { kReadable = 0, kWritable = 1, kConnected = 2 };

    static constexpr u16 kDefaultPort = 51000;

    /// Always gives an object. If Windows gave no socket, its operations fail.
    static void Create(Duvi::RCPtr<LNetworkSocket>& out, u32 type);

    explicit LNetworkSocket(u32 type);

    /// Takes over a TCP connection that `accept` returned.
    LNetworkSocket(SOCKET accepted, const sockaddr* from);

    /// With `autoIncrement`, tries up to 100 ports from `port` on. Port 0 does so from the default
    /// port. `probe` is the datagram that a UDP Accept expects; it is copied, and may be null.
    [[nodiscard]] NetworkError Bind(u32 address, u16 port, bool autoIncrement,
                                    const Duvi::ConstRCPtr<Duvi::LIBuffer>& probe);

    /// Connects, or names a UDP socket's peer. Address 0 is the loopback and port 0 the default.
    /// The time-out applies to a non-blocking connect.
    [[nodiscard]] NetworkError Connect(u32 address, u16 port, bool blocking, u32 timeoutUs);

    [[nodiscard]] NetworkError Listen();

    /// On UDP, takes one datagram. If that is exactly the probe, it is echoed from a new socket
    /// that is connected to the sender.
    [[nodiscard]] NetworkError Accept(Duvi::RCPtr<LNetworkSocket>& out, bool blocking);

    /// When nothing waits, a non-blocking read succeeds with no bytes. Receive hears only the peer;
    /// the end of the stream and an empty datagram both give NETWORK_CONNECTION_CLOSED.
    [[nodiscard]] NetworkError Receive(void* buffer, u32 length, u32& received, bool blocking);
    [[nodiscard]] NetworkError ReceiveFrom(char* buffer, i32 length, u32& received, u32& address,
                                           u16& port, bool blocking);

    /// These succeed only with every byte sent, and there must be at least one. A non-blocking
    /// socket gives up when the peer takes nothing for half a second.
    [[nodiscard]] NetworkError Send(const void* data, i32 size, u32& sent);
    [[nodiscard]] NetworkError SendTo(u32 address, u16 port, const char* data, i32 size, u32& sent);

    /// Sends both runs as one, without copying them.
    [[nodiscard]] NetworkError Send(Duvi::ByteSpan head, Duvi::ByteSpan body = {});

    /// All the waits return false at the time-out, and at once in a state that doesn't suit them.
    [[nodiscard]] bool IsReadable(u32 timeoutUs) const;
    [[nodiscard]] bool Wait(u32 timeoutUs, u32 mode) const;
    [[nodiscard]] bool WaitForClient(u32 timeoutUs) const;

    /// Watches the first 64 distinct sockets, and lists the readable ones in the order given.
    static bool WaitReadable(const Duvi::RCPtrArray<LNetworkSocket>& sockets, u32 timeoutUs,
                             Duvi::RCPtrArray<LNetworkSocket>& ready);

    /// Has Windows set `event` when there is something new to read, or the peer has gone. Unlike
    /// the waits above, a wait for that event can be interrupted. The socket becomes non-blocking
    /// for good.
    [[nodiscard]] NetworkError SignalWhenReadable(const Duvi::Event& event);

    void SetBlocking(bool blocking);
    NetworkError SetOption(i32 level, i32 name, const void* value, i32 length);

    /// Always succeeds. A socket that has no address yet gives zeros.
    NetworkError GetLocalAddress(u32& address, u16& port) const;

    u32 GetType() const { return mType; }

    /// What was last bound or connected to.
    u32 GetAddress() const { return mAddress; }
    u16 GetPort() const { return mPort; }

    /// Keeps other senders out, so that several sends leave together. Recursive.
    void Lock() { mSocketLock.Lock(); }
    void Unlock() { mSocketLock.Unlock(); }

    /// The computer's own addresses, as AdapterQueries describes them.
    static NetworkError GetLocalIPAddresses(Duvi::IArray<unsigned long>& out);
    static NetworkError GetLocalMACAddresses(Duvi::IArray<NetworkMACAddress>& out);
    static NetworkError GetDefaultRouteMACAddress(NetworkMACAddress& out);
    static NetworkError GetHostMACAddress(NetworkMACAddress& out);

private:
    bool CanTransfer() const { return mConnected && !(mType == kTcp && mBound); }
    bool WouldBlock() const { return !mBlocking && WSAGetLastError() == WSAEWOULDBLOCK; }
    void SwitchBlocking(bool blocking);
    int ReadFromPeer(char* buffer, int length);
    NetworkError AcceptConnection(Duvi::RCPtr<LNetworkSocket>& out, bool blocking);
    NetworkError AcceptProbe(Duvi::RCPtr<LNetworkSocket>& out, bool blocking);
    NetworkError SendAll(Duvi::ByteSpan head, Duvi::ByteSpan body, const sockaddr_in* to,
                         u32& sent);

    const WinsockUse mWinsock;
    const UniqueSocket mSocket;
    const u32 mType;
    std::atomic<u32> mAddress = 0;
    std::atomic<u16> mPort = 0;
    std::atomic<bool> mConnected = false;
    std::atomic<bool> mBound = false;
    std::atomic<bool> mListening = false;
    std::atomic<bool> mBlocking = true;
    Duvi::Mutex mSocketLock;
    Duvi::ConstRCPtr<Duvi::LIBuffer> mProbe;
    // Keeps a switch of the blocking mode together with the call that needs it. It is taken inside
    // the socket lock.
    Duvi::LightMutex mStateLock;
};
