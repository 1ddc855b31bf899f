#include <windows.h>

#include <mmsystem.h>

#include "Vozureru/Common/Network/NetworkConnection.h"

using Duvi::BytesOf;
using Duvi::ByteSpan;

namespace {

ReliableSender::Transmit TransmitOn(const LNetworkConnection::Socket& socket) {
    return [&socket](ByteSpan datagram) { return socket->Send(datagram); };
}

}  // namespace

i32 LNetworkConnection::Send(const Payload& data, u32 channel) {
    const Socket socket = SocketForChannel(channel);
    if (!socket)
        return kNoSocket;
    const ByteSpan payload = data ? data->GetBytes() : ByteSpan();

    // A unit may join fragments without regard to their channel, so nothing may come between them.
    const LNetworkSocket::ScopedLock lock(socket.Get());
    if (ReliableChannel* const reliable = FindReliable(channel))
        return reliable->sender.Send(payload, TransmitOn(socket));
    const auto header =
        MessageHeader::Make(channel, mNextSequence[channel]++, static_cast<u32>(payload.size()));
    return socket->Send(BytesOf(header), payload);
}

i32 LNetworkConnection::ServiceChannels() {
    for (u32 channel = 0; ReliableChannel* const reliable = FindReliable(channel); ++channel) {
        const NetworkError error =
            reliable->receiver.Service([&](u32 controlChannel, u32 sequence) {
                return SendControl(controlChannel, {channel, sequence});
            });
        if (error) {
            ReportError(error, ErrorKind::kSendFailed);
            return E_FAIL;
        }
        if (const Socket socket = SocketForChannel(channel)) {
            const LNetworkSocket::ScopedLock lock(socket.Get());
            reliable->sender.Service(timeGetTime(), TransmitOn(socket));
        }
    }
    return 0;
}

NetworkError LNetworkConnection::SendControl(u32 controlChannel, const NetworkControl& control) {
    const Socket socket = SocketForChannel(controlChannel);
    const auto header = MessageHeader::Make(controlChannel, 0, sizeof(control));
    return socket ? socket->Send(BytesOf(header), BytesOf(control)) : NETWORK_NO_ERROR;
}

i32 LNetworkConnection::ReleaseAcknowledged(u32 channel, i32 sequence) {
    ReliableChannel* const reliable = FindReliable(channel);
    if (!reliable)
        return E_INVALIDARG;
    return static_cast<i32>(reliable->sender.ReleaseAcknowledged(static_cast<u32>(sequence)));
}

u32 LNetworkConnection::GetUnacknowledgedCount(u32 channel) const {
    const ReliableChannel* const reliable = FindReliable(channel);
    return reliable ? reliable->sender.GetUnacknowledgedCount() : 0;
}
