#pragma once

#include <winsock2.h>

#include <iphlpapi.h>

#include <optional>
#include <vector>

#include "DuviFramework/Utilities/Storage/Array.h"
#include "DuviFramework/Utilities/Storage/NetworkMACAddress.h"
#include "Vozureru/Common/Network/NetworkError.h"

/// Asks Windows about the computer's own network side. It keeps nothing between calls, so any
/// thread may ask. A failed system call gives NETWORK_CONNECTION_CLOSED, with a list emptied and a
/// single address untouched.
class AdapterQueries {
public:
    virtual ~AdapterQueries() = default;

    /// Every adapter's IPv4 addresses in host order, the loopback's included.
    NetworkError GetLocalIPAddresses(Duvi::IArray<unsigned long>& out) const;

    /// The hardware addresses that answer ARP for the computer's own name.
    NetworkError GetLocalMACAddresses(Duvi::IArray<NetworkMACAddress>& out) const;

    /// The first of those. When there is none: zeros and NETWORK_SOCKET_NOT_SET_CORRECTLY.
    NetworkError GetHostMACAddress(NetworkMACAddress& out) const;

    /// That of the adapter with the cheapest default route, or else as GetHostMACAddress.
    NetworkError GetDefaultRouteMACAddress(NetworkMACAddress& out) const;

protected:
    // The calls into Windows, which tests replace. Addresses here are in network order.
    virtual ULONG QueryAdapters(IP_ADAPTER_ADDRESSES* table, ULONG& size) const;
    virtual ULONG QueryRoutes(MIB_IPFORWARDTABLE* table, ULONG& size) const;
    virtual std::optional<std::vector<IPAddr>> ResolveOwnName() const;
    virtual ULONG QueryArp(IPAddr address, void* hardwareAddress, ULONG& length) const;

private:
    using Scratch = Duvi::Array<unsigned char>;

    /// The head of a list that lies in `scratch`. It is null when there is no adapter.
    std::optional<const IP_ADAPTER_ADDRESSES*> ReadAdapters(Scratch& scratch) const;

    /// 0 when there is no default route.
    std::optional<IF_INDEX> FindDefaultRouteInterface() const;
};
