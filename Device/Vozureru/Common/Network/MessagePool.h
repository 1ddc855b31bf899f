#pragma once

#include <vector>

#include "Vozureru/Common/Network/NetworkConnectionSendBuffer.h"

/// Message buffers that are made in advance and used in turn. A buffer comes back when its last
/// other holder lets go, on whichever thread. The pool itself is for one thread at a time.
class MessagePool {
public:
    explicit MessagePool(u32 count);

    /// A copy of `message`, or of the start of one, in a buffer that nobody else holds. Whether the
    /// buffer is one of the pool's follows the size that the header announces.
    [[nodiscard]] Duvi::RCPtr<LNetworkConnectionSendBuffer> Copy(const NetworkMessageView& message);

private:
    Duvi::RCPtr<LNetworkConnectionSendBuffer> TakeEmptyBuffer(std::size_t payloadSize);

    std::vector<Duvi::RCPtr<LNetworkConnectionSendBuffer>> mBuffers;
    std::size_t mNext = 0;
};
