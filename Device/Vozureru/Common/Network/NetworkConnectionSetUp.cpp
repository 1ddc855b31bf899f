#include "Vozureru/Common/Network/NetworkConnection.h"
#include "Vozureru/Common/Network/PortExchange.h"
#include "Vozureru/Common/Network/UnitValues.h"

using Duvi::BytesOf;
using Duvi::ByteSpan;
using Duvi::RCPtr;

namespace {

constexpr u32 kConnectLimitUs = 2'000'000;
constexpr u32 kAnswerLimitUs = 5'000'000;

#pragma pack(push, 1)
struct PortHello {
    GUID constant;
    u16 udpPort;
};
#pragma pack(pop)

static_assert(sizeof(PortHello) == 18);

// The link works without the options, so a refusal is no failure.
void SetOption(LNetworkSocket& socket, i32 level, i32 name, i32 value) {
    socket.SetOption(level, name, &value, sizeof(value));
}

bool Greet(LNetworkSocket& tcp, u32 address, u16 port, ByteSpan hello) {
    if (tcp.Connect(address, port, false, kConnectLimitUs) || tcp.Send(hello))
        return false;
    SetOption(tcp, IPPROTO_TCP, TCP_NODELAY, TRUE);
    return true;
}

bool Probe(LNetworkSocket& udp, u32 address, u16 port) {
    const auto* const probe = reinterpret_cast<const char*>(&kProbeConstant);
    u32 count = 0;
    if (udp.SendTo(address, port, probe, sizeof(GUID), count) || !udp.IsReadable(kAnswerLimitUs))
        return false;

    // A unit with several addresses may answer from another than the one that was probed.
    GUID answer{};
    if (udp.ReceiveFrom(reinterpret_cast<char*>(&answer), sizeof(answer), count, address, port,
                        false)) {
        return false;
    }
    return count == sizeof(answer) && answer == kProbeConstant &&
           udp.Connect(address, port, true, 0) == NETWORK_NO_ERROR;
}

RCPtr<LNetworkSocket> OpenSocket(u32 address, u16 port, u32 type, ByteSpan hello) {
    RCPtr<LNetworkSocket> socket;
    LNetworkSocket::Create(socket, type);
    const bool opened = type == LNetworkSocket::kTcp ? Greet(*socket, address, port, hello)
                                                     : Probe(*socket, address, port);
    if (!opened)
        return nullptr;
    SetOption(*socket, SOL_SOCKET, SO_SNDBUF, 0);
    return socket;
}

std::optional<u16> ReadUnitPort(LNetworkSocket& tcp) {
    PortHello answer{};
    u32 count = 0;
    if (!tcp.IsReadable(kAnswerLimitUs) || tcp.Receive(&answer, sizeof(answer), count, false))
        return std::nullopt;
    // The port's high byte may be missing, and then counts as 0.
    if (count <= sizeof(GUID) || answer.constant != kExchangeConstant)
        return std::nullopt;
    return u16{answer.udpPort};
}

}  // namespace

std::optional<SocketPair> ExchangePorts(u32 address, u16 port, u16 firstLocalPort) {
    SocketPair sockets;
    LNetworkSocket::Create(sockets.udp, LNetworkSocket::kUdp);
    if (sockets.udp->Bind(INADDR_ANY, firstLocalPort, true, nullptr))
        return std::nullopt;

    const PortHello hello{kExchangeConstant, sockets.udp->GetPort()};
    sockets.tcp = OpenSocket(address, port, LNetworkSocket::kTcp, BytesOf(hello));
    const std::optional<u16> unitPort = sockets.tcp ? ReadUnitPort(*sockets.tcp) : std::nullopt;
    if (!unitPort || sockets.udp->Connect(address, *unitPort, true, 0))
        return std::nullopt;
    return sockets;
}

void LNetworkConnection::ConnectSocket(Socket& out, u32 address, u16 port, u32 type,
                                       const Payload& hello) {
    const bool hasHello = hello && hello->GetSize() > 0;
    out = OpenSocket(address, port, type, hasHello ? hello->GetBytes() : BytesOf(kProbeConstant));
}

void LNetworkConnection::Create(RCPtr<LNetworkConnection>& out, u32 address, u16 port, u32 mode) {
    out = nullptr;
    if (mode == kUdpAndTcp) {
        if (const auto sockets = ExchangePorts(address, port, LNetworkSocket::kDefaultPort))
            Construct(out, sockets->udp, sockets->tcp, mode);
    } else if (mode == kAllOnA || mode == kAllOnB) {
        Socket tcp;
        ConnectSocket(tcp, address, port, LNetworkSocket::kTcp, nullptr);
        if (tcp)
            Construct(out, mode == kAllOnA ? tcp : nullptr, mode == kAllOnB ? tcp : nullptr, mode);
    } else {
        Construct(out, nullptr, nullptr, mode);
    }
}
