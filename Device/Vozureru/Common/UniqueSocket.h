#pragma once

#include <winsock2.h>

#include "DuviFramework/ObjectBase/UniqueResource.h"

struct SocketTraits {
    using Type = SOCKET;
    static SOCKET Invalid() { return INVALID_SOCKET; }
    static void Close(SOCKET socket) { closesocket(socket); }
};

using UniqueSocket = Duvi::UniqueResource<SocketTraits>;

struct WinsockTraits {
    using Type = bool;
    static bool Invalid() { return false; }
    static void Close(bool) { WSACleanup(); }
};

/// Keeps Windows Sockets started. Windows counts the starts, so each owner of sockets holds one of
/// its own, declared before the sockets so that it outlives them.
using UniqueWinsock = Duvi::UniqueResource<WinsockTraits>;

/// Starts Windows Sockets 2.2. The result is empty when that version can't be had.
[[nodiscard]] inline UniqueWinsock StartWinsock() {
    constexpr WORD kVersion = MAKEWORD(2, 2);
    WSADATA data{};
    UniqueWinsock winsock(WSAStartup(kVersion, &data) == 0);
    if (data.wVersion != kVersion)
        winsock.Reset();
    return winsock;
}
