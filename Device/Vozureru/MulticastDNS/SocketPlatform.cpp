/*
 * Implements the platform with one non-blocking IPv4 UDP socket, shared by all interfaces. Open()
 * prepares the socket and ties it to an event, JoinInterfaces() enters the group on each usable
 * interface and notes its address, and Send() picks the outgoing interface by that address. Poll()
 * waits on the event, which Wake() sets too, and then tries a single receive. Datagrams that
 * weren't addressed to the group are dropped there, and the rest are handed on with the interface
 * they came in on.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <mswsock.h>

#include <map>

#include "DuviFramework/Utilities/System/Event.h"
#include "Vozureru/Common/UniqueSocket.h"
#include "Vozureru/MulticastDNS/Platform.h"

namespace MulticastDNS {
namespace {

constexpr u32 kGroupAddress = 0xE00000FB;  // 224.0.0.251
// The value that RFC 6762, section 11, asks for in multicast DNS packets.
constexpr DWORD kHopLimit = 255;
// The limit of RFC 6762, section 17. A longer datagram fails with WSAEMSGSIZE, which Poll() passes
// over.
constexpr std::size_t kMaxDatagramSize = 9000;

// Takes the address in host byte order. The addresses in Link and mAddresses are in network order
// already and mustn't go through here.
sockaddr_in MakeEndpoint(u32 address) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(kPort);
    endpoint.sin_addr.s_addr = htonl(address);
    return endpoint;
}

/// An interface, and the address by which the socket options name it.
struct Link {
    NetworkInterface description;
    in_addr address;
};

// The result points into the adapter table and lives no longer than it.
const sockaddr* FindAddress(const IP_ADAPTER_ADDRESSES& adapter, int family) {
    for (const auto* entry = adapter.FirstUnicastAddress; entry; entry = entry->Next) {
        if (entry->Address.lpSockaddr->sa_family == family)
            return entry->Address.lpSockaddr;
    }
    return nullptr;
}

std::vector<Link> ListLinks() {
    constexpr ULONG kFlags =
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    constexpr int kMaxAttempts = 10;

    // The table may grow between the call that tells its size and the one that fills it.
    std::vector<IP_ADAPTER_ADDRESSES> table;
    ULONG size = 0;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < kMaxAttempts && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        // The call reports the bytes it needs, which also cover the strings and addresses behind
        // the entries. The extra entry makes up for the division: if an entry took 400 bytes,
        // 15000 would give 37 + 1 entries, or 15200 bytes. The first round passes a size of 0 just
        // to learn the need.
        table.resize(size / sizeof(IP_ADAPTER_ADDRESSES) + 1);
        result = GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr, table.data(), &size);
    }
    // Any failure, a table that kept growing through all attempts included, reads as having no
    // interfaces.
    if (result != ERROR_SUCCESS)
        return {};

    std::vector<Link> links;
    for (const IP_ADAPTER_ADDRESSES* adapter = table.data(); adapter; adapter = adapter->Next) {
        // An adapter without an IPv4 address is left out, since the socket is IPv4 and its options
        // name an interface by such an address. IPv6 is only noted.
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(FindAddress(*adapter, AF_INET));
        const bool hasIPv6 = FindAddress(*adapter, AF_INET6) != nullptr;
        if (ipv4 && adapter->OperStatus == IfOperStatusUp &&
            adapter->IfType != IF_TYPE_SOFTWARE_LOOPBACK)
            links.push_back({{adapter->IfIndex, hasIPv6}, ipv4->sin_addr});
    }
    return links;
}

class SocketPlatform final : public Platform {
public:
    Status Open() override {
        mWinsock = StartWinsock();
        mSocket.Reset(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        const sockaddr_in local = MakeEndpoint(INADDR_ANY);
        // The chain stops at the first failure, and its order matters: address reuse has to be set
        // before the bind. WSAEventSelect() also makes the socket non-blocking, on which Poll()
        // relies when it was merely woken.
        const bool ready =
            mWinsock && mSocket && SetOption(SOL_SOCKET, SO_REUSEADDR, DWORD{TRUE}) &&
            SetOption(IPPROTO_IP, IP_PKTINFO, DWORD{TRUE}) &&
            SetOption(IPPROTO_IP, IP_MULTICAST_TTL, kHopLimit) &&
            bind(mSocket.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0 &&
            WSAEventSelect(mSocket.Get(), mActivity.GetHandle(), FD_READ) == 0 &&
            LookUpReceiveFunction();
        return ready ? kNoError : kNetworkError;
    }

    void Close() override {
        // The socket must be closed while Windows Sockets is still running.
        mSocket.Reset();
        mWinsock.Reset();
    }

    std::vector<NetworkInterface> JoinInterfaces() override {
        std::vector<NetworkInterface> interfaces;
        mAddresses.clear();
        for (const Link& link : ListLinks()) {
            // An interface that can't be joined isn't listed, so the responder neither asks nor
            // listens there.
            if (!Join(link.address))
                continue;
            interfaces.push_back(link.description);
            mAddresses[link.description.id] = link.address;
        }
        return interfaces;
    }

    void Send(InterfaceId interfaceId, Duvi::ByteSpan packet) override {
        const auto address = mAddresses.find(interfaceId);
        // The outgoing interface is a setting of the whole socket, so it is chosen anew before
        // each packet. An interface that the last join didn't list gets nothing.
        if (address == mAddresses.end() || !SetOption(IPPROTO_IP, IP_MULTICAST_IF, address->second))
            return;
        const sockaddr_in group = MakeEndpoint(kGroupAddress);
        sendto(mSocket.Get(), reinterpret_cast<const char*>(packet.data()),
               static_cast<int>(packet.size()), 0, reinterpret_cast<const sockaddr*>(&group),
               sizeof(group));
    }

    Status Poll(u32 timeoutMs, std::optional<Datagram>& received) override {
        // Each receive sets the event anew while datagrams remain, so none is left waiting.
        if (mActivity.Wait(timeoutMs) == WAIT_FAILED)
            return kNetworkError;
        // The receive is tried after a time-out or a Wake() too. With nothing there it gives
        // WSAEWOULDBLOCK, and `received` stays empty.
        switch (Receive(received)) {
            case 0:
            case WSAEWOULDBLOCK:
            // A peer can cause these three, and must not be able to end the event loop.
            case WSAEMSGSIZE:
            case WSAECONNRESET:
            case WSAENETRESET:
                return kNoError;
            default:
                return kNetworkError;
        }
    }

    void Wake() override { mActivity.Set(); }
    // Milliseconds since the system started, which fits kOneSecond.
    Time GetTime() override { return static_cast<Time>(GetTickCount64()); }
    void Log(std::string_view) override {}

private:
    template <class T>
    bool SetOption(int level, int option, const T& value) {
        // The size comes from the type, so callers must pass exactly what the option expects,
        // hence DWORD{TRUE} and not a bool.
        return setsockopt(mSocket.Get(), level, option, reinterpret_cast<const char*>(&value),
                          sizeof(value)) == 0;
    }

    bool LookUpReceiveFunction() {
        // WSARecvMsg() is reached through a pointer that the socket's provider hands out, so the
        // socket must exist first.
        GUID id = WSAID_WSARECVMSG;
        DWORD size = 0;
        return WSAIoctl(mSocket.Get(), SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof(id),
                        &mReceiveMessage, sizeof(mReceiveMessage), &size, nullptr, nullptr) == 0;
    }

    bool Join(in_addr interfaceAddress) {
        const ip_mreq membership{MakeEndpoint(kGroupAddress).sin_addr, interfaceAddress};
        // Joining twice is an error, so an earlier membership goes first.
        SetOption(IPPROTO_IP, IP_DROP_MEMBERSHIP, membership);
        // Only this result counts, as the drop fails whenever there was no earlier membership.
        return SetOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, membership);
    }

    /// Returns the Windows Sockets error, or 0.
    int Receive(std::optional<Datagram>& received) {
        // Room for one control message, the IP_PKTINFO that Open() turned on. It tells the
        // destination address and the arrival interface, which a plain recvfrom() wouldn't. It
        // starts zeroed, so without that message the type test below fails.
        struct {
            WSACMSGHDR header;
            IN_PKTINFO arrival;
        } control{};
        sockaddr_in source{};
        WSABUF buffer{kMaxDatagramSize, reinterpret_cast<char*>(mBuffer.data())};
        WSAMSG message{};
        message.name = reinterpret_cast<sockaddr*>(&source);
        message.namelen = sizeof(source);
        message.lpBuffers = &buffer;
        message.dwBufferCount = 1;
        message.Control = {sizeof(control), reinterpret_cast<char*>(&control)};

        DWORD size = 0;
        if (mReceiveMessage(mSocket.Get(), &message, &size, nullptr, nullptr) != 0)
            return WSAGetLastError();
        // No question of ours asks for a unicast reply, and only the group's datagrams are sure to
        // come from the local link (RFC 6762, sections 6 and 11).
        if (control.header.cmsg_type == IP_PKTINFO &&
            ntohl(control.arrival.ipi_addr.s_addr) == kGroupAddress)
            received = {
                {mBuffer.data(), size}, ntohs(source.sin_port), control.arrival.ipi_ifindex};
        // A dropped datagram ends here as well, with `received` left unset.
        return 0;
    }

    /// Set by an arriving datagram and by Wake().
    Duvi::Event mActivity{true};
    // Declared before the socket, so that it is destroyed after it.
    UniqueWinsock mWinsock;
    UniqueSocket mSocket;
    LPFN_WSARECVMSG mReceiveMessage = nullptr;
    // Used under the responder's lock only. Poll(), which runs without it, must not touch this
    // map.
    std::map<InterfaceId, in_addr> mAddresses;
    // A received datagram's bytes point in here, and the next receive overwrites them.
    std::array<u8, kMaxDatagramSize> mBuffer{};
};

}  // namespace

std::shared_ptr<Platform> CreateSocketPlatform() {
    return std::make_shared<SocketPlatform>();
}

}  // namespace MulticastDNS
