#pragma once

#include <optional>

#include "Vozureru/Common/Network/NetworkSocket.h"

struct SocketPair {
    Duvi::RCPtr<LNetworkSocket> udp;
    Duvi::RCPtr<LNetworkSocket> tcp;
};

/// Binds a UDP socket to the first free port from `firstLocalPort` on, tells the unit of it by TCP,
/// and connects it to the port with which the unit answers. Gives nothing when any step fails.
[[nodiscard]] std::optional<SocketPair> ExchangePorts(u32 address, u16 port, u16 firstLocalPort);
