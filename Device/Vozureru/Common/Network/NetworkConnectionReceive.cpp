#include <new>

#include "Vozureru/Common/Network/MessageParser.h"
#include "Vozureru/Common/Network/NetworkConnection.h"

namespace {

constexpr u32 kIdleStepMs = 500;
constexpr u32 kBufferCountA = 50;
constexpr u32 kBufferCountB = 10;

}  // namespace

u32 LNetworkConnection::ReceiveLoop(SocketIndex socketIndex) {
    SocketSlot& slot = socketIndex == kSocketA ? mSocketA : mSocketB;
    NetworkError error = NETWORK_NO_ERROR;
    try {
        error = ReadUntilClosed(slot, socketIndex == kSocketA ? kBufferCountA : kBufferCountB);
    } catch (const std::bad_alloc&) {
        error = NETWORK_OBJECT_OUT_OF_MEMORY;
    }
    if (error && slot.socket) {
        ReportError(error, ErrorKind::kReadFailed);
        return 1;
    }
    // Close ended the loop, maybe in the middle of a read, and what that read had delivered is
    // still the callbacks'.
    try {
        PostDeliveries();
    } catch (const std::bad_alloc&) {
        // Nobody can be told, and on these threads an exception would end the host.
    }
    return 1;
}

NetworkError LNetworkConnection::ReadUntilClosed(SocketSlot& slot, u32 bufferCount) {
    const Socket socket = slot.socket;
    if (!socket)
        return NETWORK_NO_ERROR;
    if (const NetworkError error = socket->SignalWhenReadable(slot.wake))
        return error;

    MessageParser parser;
    MessagePool buffers(bufferCount);
    // A stream's message that had begun when its read ended. It is taken from the parser and
    // finished in its own buffer, so that its start is copied once and not again at each read.
    Duvi::RCPtr<LNetworkConnectionSendBuffer> started;
    u32 startedSize = 0;
    while (slot.socket) {
        const std::span<u8> space = parser.GetReadSpace();
        u32 received = 0;
        if (const NetworkError error =
                socket->Receive(space.data(), static_cast<u32>(space.size()), received, false)) {
            return error;
        }
        if (received == 0) {
            if (slot.wake.Wait(kIdleStepMs) == WAIT_TIMEOUT)
                mIdleTime += kIdleStepMs;
            continue;
        }

        mIdleTime = 0;
        parser.Commit(received);
        bool needsService = false;
        if (started) {
            started->Append(parser.TakeFront(startedSize - started->GetSize()), startedSize);
            if (started->GetSize() == startedSize) {
                const auto whole = started.Take();
                needsService |=
                    HandleMessage({whole->GetHeader(), whole->GetBytes()}, buffers, whole);
            }
        }
        while (const std::optional<NetworkMessageView> message = parser.Next())
            needsService |= HandleMessage(*message, buffers);
        if (socket->GetType() == LNetworkSocket::kTcp) {
            if (const std::optional<NetworkMessageView> start = parser.Unfinished()) {
                started = buffers.Copy(*start);
                startedSize = start->header.totalLength - start->header.headerLength;
                parser.DropRest();
            }
        }
        PostDeliveries();
        if (needsService)
            mServiceGate->Set();
        if (socket->GetType() == LNetworkSocket::kUdp)
            parser.DropRest();
    }
    return NETWORK_NO_ERROR;
}

bool LNetworkConnection::HandleMessage(const NetworkMessageView& message, MessagePool& buffers,
                                       const Duvi::RCPtr<LNetworkConnectionSendBuffer>& whole) {
    const MessageHeader& header = message.header;
    if (header.channel >= kChannelCount)
        return false;
    if (header.channel >= kAcknowledgeChannel)
        return HandleControl(message);

    ReliableChannel* const reliable = FindReliable(header.channel);
    const Duvi::Mutex::ScopedLock lock(&mCallbackMutex);
    if (!reliable || reliable->receiver.Admit(header)) {
        if (!header.IsFragment())
            Deliver(whole ? whole : buffers.Copy(message));
        else if (const auto joined = mJoiners[header.channel].Add(message))
            Deliver(joined);
    }
    return reliable != nullptr;
}

bool LNetworkConnection::HandleControl(const NetworkMessageView& message) {
    const auto control = Duvi::ByteReader(message.payload).Read<NetworkControl>();
    ReliableChannel* const reliable = control ? FindReliable(control->channel) : nullptr;
    if (!reliable)
        return false;
    if (message.header.channel == kAcknowledgeChannel)
        reliable->sender.OnAcknowledged(control->sequence);
    else
        reliable->sender.OnResendRequested(control->sequence);
    return true;
}
