#include "Vozureru/Common/Network/MessagePool.h"

using Duvi::RCPtr;

namespace {

// Buffers never shrink, so a rare huge message would hold its memory until the connection ends.
constexpr std::size_t kLargestPooledPayload = 128 * 1024;

RCPtr<LNetworkConnectionSendBuffer> MakeEmptyBuffer() {
    return Duvi::MakeRC<LNetworkConnectionSendBuffer>(0);
}

}  // namespace

MessagePool::MessagePool(u32 count) : mBuffers(count) {
    std::ranges::generate(mBuffers, MakeEmptyBuffer);
}

RCPtr<LNetworkConnectionSendBuffer> MessagePool::Copy(const NetworkMessageView& message) {
    const NetworkMessageHeader& header = message.header;
    RCPtr<LNetworkConnectionSendBuffer> buffer =
        TakeEmptyBuffer(header.totalLength - header.headerLength);
    buffer->GetHeader() = message.header;
    buffer->Append(message.payload);
    return buffer;
}

RCPtr<LNetworkConnectionSendBuffer> MessagePool::TakeEmptyBuffer(std::size_t payloadSize) {
    if (payloadSize > kLargestPooledPayload)
        return MakeEmptyBuffer();

    // Buffers come back roughly in the order they left. If the oldest hasn't, searching is futile.
    RCPtr<LNetworkConnectionSendBuffer>& oldest = mBuffers[mNext];
    mNext = (mNext + 1) % mBuffers.size();
    if (oldest->GetReferenceCount() > 1)
        oldest = MakeEmptyBuffer();
    oldest->SetSize(0);
    return oldest;
}
