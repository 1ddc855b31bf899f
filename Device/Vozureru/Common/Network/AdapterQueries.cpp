#include "Vozureru/Common/Network/AdapterQueries.h"

#include <algorithm>
#include <array>
#include <span>

#include "Vozureru/Common/Network/WinsockUse.h"

namespace {

constexpr ULONG kFirstAdapterTableSize = 16384;
constexpr int kMaxTableCalls = 10;
constexpr ULONG kMacLength = sizeof(NetworkMACAddress);

// A table can grow again between the call that tells its size and the next.
template <class Table, class Query>
ULONG ReadTable(Duvi::Array<unsigned char>& scratch, ULONG size, ULONG tooSmall, Query query) {
    ULONG result = tooSmall;
    for (int call = 0; call < kMaxTableCalls && result == tooSmall; ++call) {
        scratch.SetCount(size);
        result = query(reinterpret_cast<Table*>(scratch.GetData()), size);
    }
    return result;
}

}  // namespace

NetworkError AdapterQueries::GetLocalIPAddresses(Duvi::IArray<unsigned long>& out) const {
    out.RemoveAll();
    Scratch scratch;
    const auto adapters = ReadAdapters(scratch);
    if (!adapters)
        return NETWORK_CONNECTION_CLOSED;
    for (const auto* adapter = *adapters; adapter; adapter = adapter->Next) {
        for (const auto* entry = adapter->FirstUnicastAddress; entry; entry = entry->Next) {
            const sockaddr* const address = entry->Address.lpSockaddr;
            if (address->sa_family == AF_INET)
                out.AppendItem(
                    ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
        }
    }
    return NETWORK_NO_ERROR;
}

NetworkError AdapterQueries::GetLocalMACAddresses(Duvi::IArray<NetworkMACAddress>& out) const {
    out.RemoveAll();
    const auto addresses = ResolveOwnName();
    if (!addresses)
        return NETWORK_CONNECTION_CLOSED;
    for (const IPAddr address : *addresses) {
        if (ntohl(address) == INADDR_LOOPBACK)
            continue;
        // Windows wants room for two words, however short the address.
        alignas(ULONG) std::array<u8, 2 * sizeof(ULONG)> answer{};
        ULONG length = kMacLength;
        if (QueryArp(address, answer.data(), length) != NO_ERROR || length == 0)
            continue;
        NetworkMACAddress mac;
        std::copy_n(answer.begin(), kMacLength, mac.bytes.begin());
        out.AppendItem(mac);
    }
    return NETWORK_NO_ERROR;
}

NetworkError AdapterQueries::GetHostMACAddress(NetworkMACAddress& out) const {
    Duvi::Array<NetworkMACAddress> addresses;
    if (const NetworkError error = GetLocalMACAddresses(addresses))
        return error;
    const bool found = addresses.GetCount() > 0;
    out = found ? addresses.At(0) : NetworkMACAddress{};
    return found ? NETWORK_NO_ERROR : NETWORK_SOCKET_NOT_SET_CORRECTLY;
}

NetworkError AdapterQueries::GetDefaultRouteMACAddress(NetworkMACAddress& out) const {
    const std::optional<IF_INDEX> index = FindDefaultRouteInterface();
    if (!index)
        return NETWORK_CONNECTION_CLOSED;
    Scratch scratch;
    const auto adapters = ReadAdapters(scratch);
    if (!adapters)
        return NETWORK_CONNECTION_CLOSED;
    for (const auto* adapter = *adapters; adapter; adapter = adapter->Next) {
        if (adapter->IfIndex == *index) {
            std::copy_n(adapter->PhysicalAddress,
                        std::min(adapter->PhysicalAddressLength, kMacLength), out.bytes.begin());
            return NETWORK_NO_ERROR;
        }
    }
    return GetHostMACAddress(out);
}

std::optional<const IP_ADAPTER_ADDRESSES*> AdapterQueries::ReadAdapters(Scratch& scratch) const {
    const ULONG result = ReadTable<IP_ADAPTER_ADDRESSES>(
        scratch, kFirstAdapterTableSize, ERROR_BUFFER_OVERFLOW,
        [this](auto* table, ULONG& size) { return QueryAdapters(table, size); });
    if (result == ERROR_NO_DATA)
        return nullptr;
    if (result != NO_ERROR)
        return std::nullopt;
    return reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(scratch.GetData());
}

std::optional<IF_INDEX> AdapterQueries::FindDefaultRouteInterface() const {
    Scratch scratch;
    const ULONG result = ReadTable<MIB_IPFORWARDTABLE>(
        scratch, 0, ERROR_INSUFFICIENT_BUFFER,
        [this](auto* table, ULONG& size) { return QueryRoutes(table, size); });
    const auto* const table = reinterpret_cast<const MIB_IPFORWARDTABLE*>(scratch.GetData());
    if (result != NO_ERROR || !table)
        return std::nullopt;

    const MIB_IPFORWARDROW* best = nullptr;
    for (const MIB_IPFORWARDROW& route : std::span(table->table, table->dwNumEntries)) {
        if (route.dwForwardDest == 0 && (!best || route.dwForwardMetric1 < best->dwForwardMetric1))
            best = &route;
    }
    return best ? best->dwForwardIfIndex : 0;
}

ULONG AdapterQueries::QueryAdapters(IP_ADAPTER_ADDRESSES* table, ULONG& size) const {
    constexpr ULONG kSkipDnsInfo = 0x800;  // Older headers lack GAA_FLAG_SKIP_DNS_INFO.
    constexpr ULONG kFlags = GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER |
                             GAA_FLAG_SKIP_FRIENDLY_NAME | kSkipDnsInfo;
    return GetAdaptersAddresses(AF_INET, kFlags, nullptr, table, &size);
}

ULONG AdapterQueries::QueryRoutes(MIB_IPFORWARDTABLE* table, ULONG& size) const {
    return GetIpForwardTable(table, &size, FALSE);
}

std::optional<std::vector<IPAddr>> AdapterQueries::ResolveOwnName() const {
    const WinsockUse winsock;
    std::array<char, 80> name{};
    if (gethostname(name.data(), static_cast<int>(name.size())) != 0)
        return std::nullopt;
    const hostent* const host = gethostbyname(name.data());
    if (!host)
        return std::nullopt;
    std::vector<IPAddr> addresses;
    for (char** address = host->h_addr_list; *address; ++address)
        addresses.push_back(reinterpret_cast<const in_addr*>(*address)->s_addr);
    return addresses;
}

ULONG AdapterQueries::QueryArp(IPAddr address, void* hardwareAddress, ULONG& length) const {
    return SendARP(address, 0, static_cast<ULONG*>(hardwareAddress), &length);
}
