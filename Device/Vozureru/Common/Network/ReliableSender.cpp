#include "Vozureru/Common/Network/ReliableSender.h"

#include <algorithm>
#include <new>

using Duvi::ByteSpan;
using Duvi::Mutex;

namespace {

constexpr std::size_t kWindow = 20;
constexpr u32 kPooledBuffers = 256;
constexpr u32 kFirstRetransmitAfterMs = 300;
constexpr u32 kNextRetransmitAfterMs = 50;

}  // namespace

ReliableSender::ReliableSender(u32 channel, u32 firstSequence)
    : mChannel(channel),
      mPeerAcknowledged(firstSequence - 1),
      mFreeBuffers(kPooledBuffers),
      mNextSequence(firstSequence) {
    mDatagram.reserve(NetworkMessageHeader::kSize + kMaxDatagramPayload);
}

NetworkError ReliableSender::Send(ByteSpan payload, const Transmit& transmit) {
    if (payload.empty())
        return NETWORK_SEND_FAILED;
    const Mutex::ScopedLock lock(&mQueueLock);
    const std::size_t countBefore = mQueue.size();
    try {
        Enqueue(SplitIntoFragments(payload));
    } catch (const std::bad_alloc&) {
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    }
    return TransmitNewest(std::max(mQueue.size() - countBefore, std::min(mQueue.size(), kWindow)),
                          transmit);
}

void ReliableSender::Service(u32 nowMs, const Transmit& transmit) {
    const Mutex::ScopedLock lock(&mQueueLock);
    if (mQueue.empty() || ReleaseAcknowledged(mPeerAcknowledged) > 0)
        mLastTransmitTime = nowMs;

    const u32 request = mPeerResendRequest;
    const bool requested = std::exchange(mServedResendRequest, request) != request;
    if (requested || nowMs - mLastTransmitTime > kFirstRetransmitAfterMs) {
        // A failure needs no report: the messages stay queued, and the next pass tries again.
        TransmitNewest(mQueue.size(), transmit);
        mLastTransmitTime = nowMs - (kFirstRetransmitAfterMs - kNextRetransmitAfterMs);
    }
}

u32 ReliableSender::ReleaseAcknowledged(u32 sequence) {
    const Mutex::ScopedLock lock(&mQueueLock);
    const u32 oldest = mNextSequence - static_cast<u32>(mQueue.size());
    const u32 index = sequence - oldest;
    if (index >= mQueue.size())
        return 0;
    mQueue.erase(mQueue.begin(), mQueue.begin() + index + 1);
    return index + 1;
}

u32 ReliableSender::GetUnacknowledgedCount() const {
    const Mutex::ScopedLock lock(&mQueueLock);
    return static_cast<u32>(mQueue.size());
}

void ReliableSender::Enqueue(const std::vector<ByteSpan>& fragments) {
    for (u32 index = 0; index < fragments.size(); ++index) {
        const ByteSpan fragment = fragments[index];
        auto header =
            NetworkMessageHeader::Make(mChannel, mNextSequence, static_cast<u32>(fragment.size()));
        header.fragmentCount = static_cast<u32>(fragments.size());
        header.fragmentIndex = index;
        mQueue.push_back(mFreeBuffers.Copy({header, fragment}));
        ++mNextSequence;
    }
}

NetworkError ReliableSender::TransmitNewest(std::size_t count, const Transmit& transmit) {
    for (std::size_t first = mQueue.size() - count; first < mQueue.size();) {
        const std::size_t end = FindBatchEnd(first);
        if (const NetworkError error = transmit(BuildBatch(first, end)))
            return error;
        first = end;
    }
    return NETWORK_NO_ERROR;
}

std::size_t ReliableSender::FindBatchEnd(std::size_t first) const {
    std::size_t end = first;
    for (u32 size = 0; end < mQueue.size(); ++end) {
        size += mQueue[end]->GetSize();
        if (size > kMaxDatagramPayload || mQueue[end]->GetHeader().IsFragment())
            break;
    }
    return std::max(end, first + 1);
}

ByteSpan ReliableSender::BuildBatch(std::size_t first, std::size_t end) {
    mDatagram.resize(NetworkMessageHeader::kSize);
    for (std::size_t index = end; index-- > first;) {
        const ByteSpan payload = mQueue[index]->GetBytes();
        mDatagram.insert(mDatagram.end(), payload.begin(), payload.end());
    }
    NetworkMessageHeader header = mQueue[end - 1]->GetHeader();
    header.totalLength = static_cast<u32>(mDatagram.size());
    header.batchCount = static_cast<u32>(end - first - 1);
    std::ranges::copy(Duvi::BytesOf(header), mDatagram.begin());
    return mDatagram;
}
