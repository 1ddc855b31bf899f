#pragma once

#include <array>

#include "DuviFramework/Utilities/Storage/StringT.h"

/// An Ethernet address, first byte on the wire first.
struct NetworkMACAddress {
    bool operator==(const NetworkMACAddress&) const = default;

    std::array<Duvi::u8, 6> bytes{};
};

static_assert(sizeof(NetworkMACAddress) == 6);

/// For example "00:1A:2B:3C:4D:5E".
inline Duvi::WideString MACAddressToString(NetworkMACAddress mac) {
    const auto& b = mac.bytes;
    return Duvi::WideString::Format(L"%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4],
                                    b[5]);
}
