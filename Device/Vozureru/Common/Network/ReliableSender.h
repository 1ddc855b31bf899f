#pragma once

#include <atomic>
#include <deque>
#include <functional>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "Vozureru/Common/Network/MessagePool.h"
#include "Vozureru/Common/Network/NetworkError.h"

/// The sending half of a reliable channel. It numbers and splits messages, and keeps each until
/// the peer acknowledges it. Safe to use from any thread.
class ReliableSender {
public:
    /// Sends one datagram. It runs under the sender's lock.
    using Transmit = std::function<NetworkError(Duvi::ByteSpan datagram)>;

    explicit ReliableSender(u32 channel, u32 firstSequence = 0);

    /// Queues a payload, which must not be empty, and transmits it behind the newest of those that
    /// still wait. That makes most losses good without a round trip. When the transmission fails,
    /// the message stays queued.
    [[nodiscard]] NetworkError Send(Duvi::ByteSpan payload, const Transmit& transmit);

    /// What the peer has said. These never wait; the next Service acts on them.
    void OnAcknowledged(u32 sequence) { mPeerAcknowledged = sequence; }
    void OnResendRequested(u32 sequence) { mPeerResendRequest = sequence; }

    /// Frees what was acknowledged. Transmits all the rest if the peer has made a new request for
    /// it, or has been silent for too long.
    void Service(u32 nowMs, const Transmit& transmit);

    /// Frees the messages up to `sequence` if that one is queued, and returns how many.
    u32 ReleaseAcknowledged(u32 sequence);

    u32 GetUnacknowledgedCount() const;

private:
    void Enqueue(const std::vector<Duvi::ByteSpan>& fragments);
    NetworkError TransmitNewest(std::size_t count, const Transmit& transmit);
    std::size_t FindBatchEnd(std::size_t first) const;
    Duvi::ByteSpan BuildBatch(std::size_t first, std::size_t end);

    const u32 mChannel;
    std::atomic<u32> mPeerAcknowledged;
    std::atomic<u32> mPeerResendRequest = 0;

    mutable Duvi::Mutex mQueueLock;
    // The oldest message is first, and the numbers are consecutive.
    std::deque<Duvi::RCPtr<LNetworkConnectionSendBuffer>> mQueue;
    MessagePool mFreeBuffers;
    std::vector<u8> mDatagram;
    u32 mNextSequence;
    u32 mServedResendRequest = 0;
    u32 mLastTransmitTime = 0;
};
