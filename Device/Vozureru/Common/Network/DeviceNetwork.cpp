/*
 * Opens, checks and drops the link to one unit, and takes in what arrives over it. Connect creates
 * a connection, registers the device for the heard channels and reads two parameters through the
 * ordinary request path. OnReceive then answers pings and passes notifications to DecodeBatch.
 * Disconnect and failed checks both end in DropConnection, which clears mConnection under
 * mConnectLock before it tears the connection down. Work on a connection keeps its own reference
 * and compares it with mConnection, so that work for an old connection leaves a newer one alone.
 */
#include "Vozureru/Common/Network/DeviceNetwork.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <new>
#include <tuple>
#include <utility>

#include "Vozureru/Common/Network/NotificationBatch.h"

using Duvi::DeviceIdentifier;
using Duvi::Mutex;
using Duvi::RCPtr;

namespace {

constexpr u32 kFirstFrameCapacity = 2048;
// Connect registers for these and DropConnection removes the same ones, so both loops must go
// through this one list.
constexpr NetworkChannel kHeardChannels[] = {kNotificationChannel, kPingChannel};
// Two seconds. Probe may try twice, so a unit that doesn't answer can hold up a check for about
// four.
constexpr u32 kProbeLimitUs = 2'000'000;
constexpr u32 kProbesPerPing = 150;

std::atomic<u32> gProbeCount = 0;

}  // namespace

LDeviceNetwork::LDeviceNetwork(const DeviceIdentifier& record)
    : LDeviceBase(record),
      mSendBuffer(Duvi::MakeRC<LNetworkConnectionSendBuffer>(kFirstFrameCapacity)) {}

i32 LDeviceNetwork::Connect(DeviceNotificationCallback callback, void* context) {
    if (!callback)
        return ZEVE_CONNECT_FAILED;
    const Mutex::ScopedLock lock(&mConnectLock);
    // An age limit of 0 makes an existing link prove itself, unless it was in contact within this
    // very millisecond. A dead one is dropped here, under the lock that DropConnection takes again
    // on the same thread, so mConnectLock must allow its owner to re-enter it.
    if (IsConnected(true, 0))
        return ZEVE_ALREADY_CONNECTED;
    const Connection connection = CreateConnection(LNetworkConnection::kUdpAndTcp);
    if (!connection)
        return ZEVE_CONNECT_FAILED;

    // These are set before the first AddCallback, since a delivery may begin as soon as a channel
    // is registered. The requests at the end of the connect also go out through mConnection.
    mConnection = connection;
    mCallback = callback;
    mContext = context;
    mStop = false;
    for (const NetworkChannel channel : kHeardChannels) {
        // The registration points back at the device, and mustn't keep it alive.
        if (connection->AddCallback(LNetworkConnection::Callback(this), channel) == 0)
            AddInternalReference();
    }
    return ReadConnectionParameters();
}

// A failure reaches the callers only as a null connection, which both of them test for.
LDeviceNetwork::Connection LDeviceNetwork::CreateConnection(LNetworkConnection::Mode mode) const {
    const DeviceRecord::Version record = GetIdentifier();
    Connection connection;
    LNetworkConnection::Create(connection, record->GetIPAddress(),
                               static_cast<u16>(record->GetPort()), mode);
    return connection;
}

i32 LDeviceNetwork::ReadConnectionParameters() {
    Duvi::VariantFast value;
    if (GetParamValue({kConnectionTokenParam, {}}, value) < 0)
        return ZEVE_CONNECT_FAILED;
    mConnectionToken = value.GetInt64();
    if (GetParamValue({kHandshakeParam, {}}, value) < 0)
        return ZEVE_CONNECT_FAILED;
    // This records that the unit has answered both questions, whatever it answered: a handshake
    // value of false still sets it, and gives ZEVE_NOT_READY.
    mReady = true;
    return value.GetBool() ? ZEVE_OK : ZEVE_NOT_READY;
}

i32 LDeviceNetwork::Disconnect() {
    // Within a callback, waiting for deliveries to end would mean waiting for the very thread that
    // makes this call.
    const bool mayWait = !IsInCallback();
    DropConnection(AwaitConnection(), mayWait ? Removal::kWait : Removal::kDontWait);
    if (mayWait) {
        // Somebody else may have dropped the connection, and left a report running.
        const Mutex::ScopedLock lock(&mReceiveLock);
    }
    return ZEVE_OK;
}

i32 LDeviceNetwork::ReleaseInternalReferences() {
    Disconnect();
    return LRefCountedObject::ReleaseInternalReferences();
}

LDeviceNetwork::Connection LDeviceNetwork::AwaitConnection() {
    const Mutex::ScopedLock lock(&mConnectLock);
    return mConnection;
}

void LDeviceNetwork::DropConnection(const Connection& connection, Removal removal) {
    {
        const Mutex::ScopedLock lock(&mConnectLock);
        // When several threads fail on one connection, only the first gets past this. A caller
        // whose connection has since been replaced returns here too.
        if (!connection || mConnection != connection)
            return;
        mStop = true;
        // From here on DecodeBatch reports no further frame of this connection, even before it is
        // closed.
        mConnection = nullptr;
        // Given back while the lock is held, so that a following Connect can't lose the references
        // it adds for its own registrations.
        while (GetInternalReferenceCount() > 0)
            RemoveInternalReference();
    }
    // Done after this scope has let go of the lock, because RemoveCallback may wait for a delivery
    // thread that itself waits in AwaitConnection. A failure inside Connect still holds the lock
    // further up, and therefore passes kDontWait.
    connection->Close();
    for (const NetworkChannel channel : kHeardChannels)
        connection->RemoveCallback(LNetworkConnection::Callback(this), channel, removal);
    // Or else a service pass could hold the last reference, and its thread outlive this call.
    connection->ReleaseInternalReferences();
}

bool LDeviceNetwork::IsConnected(bool verify, u32 maxAgeMs) {
    const Connection connection = mConnection;
    if (!connection)
        return false;
    if (!verify || GetMillisecondsSinceContact() <= maxAgeMs)
        return true;

    // A send counts as contact, so while this probe runs, other threads that allow some age get
    // true at once and don't probe as well.
    mLastSendTime = timeGetTime();
    // A connection that OnError has closed fails the first test, and is dropped without a probe.
    if (connection->IsConnected() && Probe(*connection)) {
        mLastReceiveTime = timeGetTime();
        return true;
    }
    DropConnection(connection, Removal::kDontWait);
    return false;
}

bool LDeviceNetwork::Probe(LNetworkConnection& connection) {
    // The count is shared by all devices. Probes 1 to 149 use TCP, with a second try if the first
    // fails, and the 150th sends a ping.
    if (++gProbeCount % kProbesPerPing != 0)
        return ProbeTCP(*GetIdentifier()) || ProbeTCP(*GetIdentifier());
    RCPtr<Duvi::LIBuffer> pong;
    return connection.Request(nullptr, kPingChannel, pong, kPongChannel, kReplyLimitMs,
                              mReplyEvent) == NETWORK_NO_ERROR;
}

bool LDeviceNetwork::ProbeTCP(const DeviceIdentifier& record) {
    RCPtr<LNetworkSocket> socket;
    LNetworkSocket::Create(socket, LNetworkSocket::kTcp);
    return socket->Connect(record.GetIPAddress(), static_cast<u16>(record.GetPort()), false,
                           kProbeLimitUs) == NETWORK_NO_ERROR;
}

u32 LDeviceNetwork::GetMillisecondsSinceContact() const {
    // The clock is read last, so that no stamp lies in its future.
    const u32 received = mLastReceiveTime;
    const u32 sent = mLastSendTime;
    const u32 now = timeGetTime();
    // Unsigned subtraction stays right when the clock wraps after about 49.7 days: a stamp of
    // 0xFFFFFFF0 and a clock of 0x10 give 32 ms. The smaller age belongs to the later contact.
    return std::min(now - received, now - sent);
}

void LDeviceNetwork::OnReceive(const Connection& connection, const RCPtr<Duvi::LIBuffer>& payload,
                               u32 channel, u32 sequence, i32 n) {
    mLastReceiveTime = timeGetTime();
    // The pong goes out over the connection that brought the ping, without AwaitConnection, so a
    // connect in progress doesn't hold it up.
    if (channel == kPingChannel) {
        // If the pong can't be sent, the unit draws its own conclusion.
        std::ignore = connection->Send(nullptr, kPongChannel);
    } else if (channel == kNotificationChannel && AwaitConnection() == connection) {
        // A prompt unit's handshake has waited above until the connect knew the token.
        try {
            DecodeBatch(connection, payload, sequence, n);
        } catch (const std::bad_alloc&) {
            // A notification too large for the memory left ends the link, and not the host.
            connection->Close();
        }
    }
}

void LDeviceNetwork::DecodeBatch(const Connection& connection, const Buffer& payload, u32 sequence,
                                 i32 n) {
    const Mutex::ScopedLock lock(&mReceiveLock);
    // The callback may disconnect at any frame, and even connect again.
    const auto isCurrent = [&] { return mConnection == connection; };
    // The connection may have been dropped between the check in OnReceive and the taking of this
    // lock.
    if (!isCurrent())
        return;
    // Sequence numbers of an earlier connection say nothing about this one, so a change of id
    // forgets the last number. An address wouldn't do for the comparison, since a later connection
    // could reuse it.
    if (std::exchange(mLastSequenceConnectionId, connection->GetId()) != connection->GetId())
        mLastSequence = kNoSequence;

    const std::vector<u32> offsets = FindNewFrames(payload, sequence, n, mLastSequence);
    // A batch that brings nothing new leaves the mark where it was.
    if (!offsets.empty())
        mLastSequence = sequence;
    for (const u32 offset : offsets) {
        if (isCurrent())
            HandleNotification(payload, offset);
    }
}

void LDeviceNetwork::OnError(const Connection& connection, NetworkError /*error*/) {
    if (connection)
        connection->Close();
}
