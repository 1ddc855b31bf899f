#include "Support/PlainSocket.h"

#include <algorithm>
#include <stdexcept>
#include <string>

using Duvi::u16;

namespace Support {
namespace {

union Endpoint {
    sockaddr_in inet;
    sockaddr generic;
};

Endpoint Loopback(u16 port) {
    Endpoint endpoint{};
    endpoint.inet.sin_family = AF_INET;
    endpoint.inet.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endpoint.inet.sin_port = htons(port);
    return endpoint;
}

void Require(bool succeeded, const std::string& what) {
    if (!succeeded)
        throw std::runtime_error(what + " failed: " + std::to_string(WSAGetLastError()));
}

void SetOption(SOCKET socket, int level, int name, int value) {
    setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof(value));
}

}  // namespace

PlainSocket PlainSocket::Open(int type, u16 port) {
    const WinsockUse winsock;
    PlainSocket opened(socket(AF_INET, type, 0));
    const Endpoint local = Loopback(port);
    Require(bind(opened.Get(), &local.generic, sizeof(local)) == 0, "bind");
    return opened;
}

PlainSocket PlainSocket::Listener() {
    PlainSocket listener = Open(SOCK_STREAM, 0);
    Require(listen(listener.Get(), SOMAXCONN) == 0, "listen");
    return listener;
}

PlainSocket PlainSocket::Udp(u16 port) {
    PlainSocket udp = Open(SOCK_DGRAM, port);
    SetOption(udp.Get(), SOL_SOCKET, SO_RCVBUF, 1024 * 1024);
    return udp;
}

PlainSocket PlainSocket::ConnectedTo(u16 port) {
    PlainSocket client = Open(SOCK_STREAM, 0);
    SetOption(client.Get(), IPPROTO_TCP, TCP_NODELAY, 1);
    client.Connect(port);
    return client;
}

u16 PlainSocket::GetPort() const {
    Endpoint local{};
    int size = sizeof(local);
    Require(getsockname(Get(), &local.generic, &size) == 0, "getsockname");
    return ntohs(local.inet.sin_port);
}

PlainSocket PlainSocket::Accept() {
    Require(IsReadable(), "waiting for a client");
    PlainSocket accepted(accept(Get(), nullptr, nullptr));
    SetOption(accepted.Get(), IPPROTO_TCP, TCP_NODELAY, 1);
    return accepted;
}

void PlainSocket::Connect(u16 port) {
    const Endpoint peer = Loopback(port);
    Require(connect(Get(), &peer.generic, sizeof(peer)) == 0, "connect");
}

void PlainSocket::Send(const Bytes& bytes) {
    send(Get(), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
}

void PlainSocket::SendTo(u16 port, const Bytes& datagram) {
    const Endpoint peer = Loopback(port);
    sendto(Get(), reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()),
           0, &peer.generic, sizeof(peer));
}

bool PlainSocket::IsReadable(Duvi::u32 limitMs) const {
    fd_set set{1, {Get()}};
    timeval limit{static_cast<long>(limitMs / 1000), static_cast<long>(limitMs % 1000 * 1000)};
    return select(0, &set, nullptr, nullptr, &limit) > 0;
}

Bytes PlainSocket::Receive(std::size_t limit) {
    if (!IsReadable())
        return {};
    Bytes bytes(limit);
    const int count =
        recv(Get(), reinterpret_cast<char*>(bytes.data()), static_cast<int>(limit), 0);
    bytes.resize(std::max(count, 0));
    return bytes;
}

Bytes PlainSocket::ReceiveFrom(u16& port) {
    Require(IsReadable(), "waiting for a datagram");
    Endpoint sender{};
    int size = sizeof(sender);
    char datagram[1024];
    const int count = recvfrom(Get(), datagram, sizeof(datagram), 0, &sender.generic, &size);
    Require(count >= 0, "recvfrom");
    port = ntohs(sender.inet.sin_port);
    return Bytes(datagram, datagram + count);
}

Bytes PlainSocket::ReceiveExactly(std::size_t count) {
    Bytes bytes;
    while (bytes.size() < count) {
        const Bytes part = Receive(count - bytes.size());
        if (part.empty())
            break;
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

}  // namespace Support
