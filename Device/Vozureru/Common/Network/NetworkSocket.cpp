#include "Vozureru/Common/Network/NetworkSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Vozureru/Common/Network/AdapterQueries.h"

using Duvi::ByteSpan;
using Duvi::LightMutex;
using Duvi::RCPtr;

namespace {

constexpr u32 kAutoIncrementAttempts = 100;
constexpr int kListenBacklog = 5;
constexpr u32 kSendStallLimitUs = 500'000;

SOCKET OpenSocket(u32 type) {
    if (type == LNetworkSocket::kTcp)
        return socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (type == LNetworkSocket::kUdp)
        return socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    return INVALID_SOCKET;
}

sockaddr_in MakeEndpoint(u32 address, u16 port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_addr.s_addr = htonl(address);
    endpoint.sin_port = htons(port);
    return endpoint;
}

sockaddr* AsGeneric(sockaddr_in& endpoint) {
    return reinterpret_cast<sockaddr*>(&endpoint);
}

WSABUF MakeBuffer(ByteSpan bytes) {
    return {static_cast<ULONG>(bytes.size()),
            reinterpret_cast<char*>(const_cast<u8*>(bytes.data()))};
}

fd_set MakeSet(SOCKET socket) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    return set;
}

bool Select(fd_set* readable, fd_set* writable, fd_set* failed, u32 timeoutUs) {
    constexpr u32 kUsPerSecond = 1'000'000;
    timeval timeout{static_cast<long>(timeoutUs / kUsPerSecond),
                    static_cast<long>(timeoutUs % kUsPerSecond)};
    return select(0, readable, writable, failed, &timeout) > 0;
}

bool WaitForConnection(SOCKET socket, u32 timeoutUs) {
    // A refusal shows only in the third set. Without it the wait would run to its end.
    fd_set writable = MakeSet(socket);
    fd_set failed = writable;
    if (!Select(nullptr, &writable, &failed, timeoutUs) || !FD_ISSET(socket, &writable))
        return false;
    int error = 0;
    int size = sizeof(error);
    return getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 &&
           error == 0;
}

}  // namespace

void LNetworkSocket::Create(RCPtr<LNetworkSocket>& out, u32 type) {
    out = Duvi::MakeRC<LNetworkSocket>(type);
}

LNetworkSocket::LNetworkSocket(u32 type) : mSocket(OpenSocket(type)), mType(type) {}

LNetworkSocket::LNetworkSocket(SOCKET accepted, const sockaddr* from)
    : mSocket(accepted), mType(kTcp), mConnected(true) {
    sockaddr_in peer;
    std::memcpy(&peer, from, sizeof(peer));
    mAddress = peer.sin_family == AF_INET ? ntohl(peer.sin_addr.s_addr) : 0;
    mPort = ntohs(peer.sin_port);

    // The handle has inherited its listener's mode, whichever that was.
    u_long nonBlocking = 0;
    ioctlsocket(accepted, FIONBIO, &nonBlocking);
}

NetworkError LNetworkSocket::Bind(u32 address, u16 port, bool autoIncrement,
                                  const Duvi::ConstRCPtr<Duvi::LIBuffer>& probe) {
    if (!mSocket)
        return NETWORK_BIND_FAILED;
    const ScopedLock lock(this);
    if (mConnected)
        return NETWORK_ALREADY_CONNECTED;
    if (mBound)
        return NETWORK_ALREADY_BINDED;
    if (probe)
        mProbe = probe->CreateSubBuffer(probe->GetSize(), 0);

    autoIncrement = autoIncrement || port == 0;
    mAddress = address;
    mPort = port == 0 ? kDefaultPort : port;
    // Past the last port comes 0, for which Windows would choose one that we don't know.
    for (u32 attempt = 0; attempt < kAutoIncrementAttempts && mPort != 0; ++attempt, ++mPort) {
        sockaddr_in local = MakeEndpoint(address, mPort);
        if (bind(mSocket.Get(), AsGeneric(local), sizeof(local)) == 0) {
            mBound = true;
            return NETWORK_NO_ERROR;
        }
        const int error = WSAGetLastError();
        errno = error;
        if (error != WSAEADDRINUSE || !autoIncrement)
            break;
    }
    return NETWORK_BIND_FAILED;
}

NetworkError LNetworkSocket::Connect(u32 address, u16 port, bool blocking, u32 timeoutUs) {
    const ScopedLock lock(this);
    if (mConnected)
        return NETWORK_ALREADY_CONNECTED;
    if (mBound && mType == kTcp)
        return NETWORK_ALREADY_BINDED;

    const LightMutex::ScopedLock stateLock(&mStateLock);
    SwitchBlocking(blocking);
    mAddress = address == 0 ? INADDR_LOOPBACK : address;
    mPort = port == 0 ? kDefaultPort : port;
    sockaddr_in peer = MakeEndpoint(mAddress, mPort);
    mConnected = connect(mSocket.Get(), AsGeneric(peer), sizeof(peer)) == 0 ||
                 (WouldBlock() && Wait(timeoutUs, kConnected));
    return mConnected ? NETWORK_NO_ERROR : NETWORK_CONNECTION_FAILED;
}

NetworkError LNetworkSocket::Listen() {
    if (mConnected || !mBound)
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    if (mListening)
        return NETWORK_ALREADY_LISTENING;
    if (mType == kUdp)
        return NETWORK_NO_ERROR;
    mListening = listen(mSocket.Get(), kListenBacklog) == 0;
    return mListening ? NETWORK_NO_ERROR : NETWORK_LISTEN_FAILED;
}

NetworkError LNetworkSocket::Accept(RCPtr<LNetworkSocket>& out, bool blocking) {
    out = nullptr;
    if (mConnected || !mBound)
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    return mType == kTcp ? AcceptConnection(out, blocking) : AcceptProbe(out, blocking);
}

NetworkError LNetworkSocket::AcceptConnection(RCPtr<LNetworkSocket>& out, bool blocking) {
    const LightMutex::ScopedLock stateLock(&mStateLock);
    SwitchBlocking(blocking);
    sockaddr_in peer{};
    int size = sizeof(peer);
    UniqueSocket accepted(accept(mSocket.Get(), AsGeneric(peer), &size));
    if (!accepted)
        return NETWORK_ACCEPT_FAILED;
    out = RCPtr<LNetworkSocket>(new LNetworkSocket(accepted.Detach(), AsGeneric(peer)));
    return NETWORK_NO_ERROR;
}

NetworkError LNetworkSocket::AcceptProbe(RCPtr<LNetworkSocket>& out, bool blocking) {
    if (!mProbe || mProbe->GetSize() == 0)
        return NETWORK_ACCEPT_FAILED;

    // A longer datagram fails the read, and a shorter one the comparison.
    const ByteSpan probe = mProbe->GetBytes();
    std::vector<char> datagram(probe.size());
    u32 received = 0;
    u32 address = 0;
    u16 port = 0;
    const NetworkError error = ReceiveFrom(datagram.data(), static_cast<i32>(datagram.size()),
                                           received, address, port, blocking);
    if (error || !std::ranges::equal(Duvi::AsBytes(datagram.data(), received), probe))
        return NETWORK_ACCEPT_FAILED;

    Create(out, kUdp);
    const bool answered = out->Connect(address, port, true, 0) == NETWORK_NO_ERROR &&
                          out->Send(probe) == NETWORK_NO_ERROR;
    return answered ? NETWORK_NO_ERROR : NETWORK_ACCEPT_FAILED;
}

NetworkError LNetworkSocket::Receive(void* buffer, u32 length, u32& received, bool blocking) {
    received = 0;
    if (!CanTransfer())
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    const LightMutex::ScopedLock stateLock(&mStateLock);
    SwitchBlocking(blocking);
    const int count = ReadFromPeer(static_cast<char*>(buffer), static_cast<int>(length));
    if (count == SOCKET_ERROR)
        return WouldBlock() ? NETWORK_NO_ERROR : NETWORK_RECEIVE_FAILED;
    received = static_cast<u32>(count);
    return count == 0 ? NETWORK_CONNECTION_CLOSED : NETWORK_NO_ERROR;
}

int LNetworkSocket::ReadFromPeer(char* buffer, int length) {
    if (mType == kTcp)
        return recv(mSocket.Get(), buffer, length, 0);

    // Connecting doesn't discard what others sent before, such as a unit that is still
    // retransmitting to an earlier connection on this port.
    for (;;) {
        sockaddr_in sender{};
        int size = sizeof(sender);
        const int count = recvfrom(mSocket.Get(), buffer, length, 0, AsGeneric(sender), &size);
        if (count == SOCKET_ERROR ||
            (ntohl(sender.sin_addr.s_addr) == mAddress && ntohs(sender.sin_port) == mPort)) {
            return count;
        }
    }
}

NetworkError LNetworkSocket::ReceiveFrom(char* buffer, i32 length, u32& received, u32& address,
                                         u16& port, bool blocking) {
    received = 0;
    if (mType == kTcp)
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    const LightMutex::ScopedLock stateLock(&mStateLock);
    SwitchBlocking(blocking);
    sockaddr_in sender{};
    int size = sizeof(sender);
    const int count = recvfrom(mSocket.Get(), buffer, length, 0, AsGeneric(sender), &size);
    if (count == SOCKET_ERROR)
        return WouldBlock() ? NETWORK_NO_ERROR : NETWORK_RECEIVE_FAILED;
    received = static_cast<u32>(count);
    address = ntohl(sender.sin_addr.s_addr);
    port = ntohs(sender.sin_port);
    return NETWORK_NO_ERROR;
}

NetworkError LNetworkSocket::Send(const void* data, i32 size, u32& sent) {
    return SendAll(Duvi::AsBytes(data, std::max(size, 0)), {}, nullptr, sent);
}

NetworkError LNetworkSocket::Send(ByteSpan head, ByteSpan body) {
    u32 sent = 0;
    return SendAll(head, body, nullptr, sent);
}

NetworkError LNetworkSocket::SendTo(u32 address, u16 port, const char* data, i32 size, u32& sent) {
    sent = 0;
    if (mType == kTcp)
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    const sockaddr_in to = MakeEndpoint(address, port);
    return SendAll(Duvi::AsBytes(data, std::max(size, 0)), {}, &to, sent);
}

NetworkError LNetworkSocket::SendAll(ByteSpan head, ByteSpan body, const sockaddr_in* to,
                                     u32& sent) {
    sent = 0;
    const std::size_t size = head.size() + body.size();
    if (size == 0)
        return NETWORK_SEND_FAILED;
    const ScopedLock lock(this);
    if (!to && !CanTransfer())
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;

    while (sent < size) {
        const std::size_t sentOfHead = std::min<std::size_t>(sent, head.size());
        WSABUF rest[] = {MakeBuffer(head.subspan(sentOfHead)),
                         MakeBuffer(body.subspan(sent - sentOfHead))};
        DWORD count = 0;
        const int result = WSASendTo(mSocket.Get(), rest, body.empty() ? 1 : 2, &count, 0,
                                     reinterpret_cast<const sockaddr*>(to), to ? sizeof(*to) : 0,
                                     nullptr, nullptr);
        if (result == 0 && count <= size - sent)
            sent += count;
        else if (!WouldBlock() || !Wait(kSendStallLimitUs, kWritable))
            return NETWORK_SEND_FAILED;
    }
    return NETWORK_NO_ERROR;
}

bool LNetworkSocket::IsReadable(u32 timeoutUs) const {
    return (mType == kUdp || CanTransfer()) && Wait(timeoutUs, kReadable);
}

bool LNetworkSocket::Wait(u32 timeoutUs, u32 mode) const {
    fd_set set = MakeSet(mSocket.Get());
    switch (mode) {
        case kReadable:
            return Select(&set, nullptr, nullptr, timeoutUs);
        case kWritable:
            return Select(nullptr, &set, nullptr, timeoutUs);
        case kConnected:
            return WaitForConnection(mSocket.Get(), timeoutUs);
        default:
            return false;
    }
}

bool LNetworkSocket::WaitForClient(u32 timeoutUs) const {
    return mBound && !mConnected && Wait(timeoutUs, kReadable);
}

bool LNetworkSocket::WaitReadable(const Duvi::RCPtrArray<LNetworkSocket>& sockets, u32 timeoutUs,
                                  Duvi::RCPtrArray<LNetworkSocket>& ready) {
    static_assert(FD_SETSIZE == 64, "FD_SET itself skips repeats and stops at this many");
    ready.RemoveAll();
    fd_set set;
    FD_ZERO(&set);
    for (const RCPtr<LNetworkSocket>& socket : sockets) {
        if (socket)
            FD_SET(socket->mSocket.Get(), &set);
    }
    if (set.fd_count == 0 || !Select(&set, nullptr, nullptr, timeoutUs))
        return false;
    for (const RCPtr<LNetworkSocket>& socket : sockets) {
        if (socket && FD_ISSET(socket->mSocket.Get(), &set))
            ready.AppendItem(socket);
    }
    return true;
}

NetworkError LNetworkSocket::SignalWhenReadable(const Duvi::Event& event) {
    SetBlocking(false);
    return WSAEventSelect(mSocket.Get(), event.GetHandle(), FD_READ | FD_CLOSE) == 0
               ? NETWORK_NO_ERROR
               : NETWORK_SOCKET_NOT_SET_CORRECTLY;
}

void LNetworkSocket::SetBlocking(bool blocking) {
    const LightMutex::ScopedLock stateLock(&mStateLock);
    SwitchBlocking(blocking);
}

void LNetworkSocket::SwitchBlocking(bool blocking) {
    if (blocking == mBlocking)
        return;
    // A sender on another thread must never meet a non-blocking handle that counts as blocking.
    if (!blocking)
        mBlocking = false;
    u_long nonBlocking = !blocking;
    const bool switched = ioctlsocket(mSocket.Get(), FIONBIO, &nonBlocking) == 0;
    mBlocking = switched ? blocking : !blocking;
}

NetworkError LNetworkSocket::SetOption(i32 level, i32 name, const void* value, i32 length) {
    return setsockopt(mSocket.Get(), level, name, static_cast<const char*>(value), length) == 0
               ? NETWORK_NO_ERROR
               : NETWORK_SOCKET_NOT_SET_CORRECTLY;
}

NetworkError LNetworkSocket::GetLocalAddress(u32& address, u16& port) const {
    sockaddr_in local{};
    int size = sizeof(local);
    getsockname(mSocket.Get(), AsGeneric(local), &size);
    address = ntohl(local.sin_addr.s_addr);
    port = ntohs(local.sin_port);
    return NETWORK_NO_ERROR;
}

NetworkError LNetworkSocket::GetLocalIPAddresses(Duvi::IArray<unsigned long>& out) {
    return AdapterQueries().GetLocalIPAddresses(out);
}

NetworkError LNetworkSocket::GetLocalMACAddresses(Duvi::IArray<NetworkMACAddress>& out) {
    return AdapterQueries().GetLocalMACAddresses(out);
}

NetworkError LNetworkSocket::GetDefaultRouteMACAddress(NetworkMACAddress& out) {
    return AdapterQueries().GetDefaultRouteMACAddress(out);
}

NetworkError LNetworkSocket::GetHostMACAddress(NetworkMACAddress& out) {
    return AdapterQueries().GetHostMACAddress(out);
}
