#include "Vozureru/Common/Network/NotificationBatch.h"

#include <algorithm>

#include "Vozureru/Common/Network/NetworkMessage.h"

std::vector<u32> FindNewFrames(const LDeviceBase::Buffer& payload, u32 sequence, i32 n,
                               u32 lastSequence) {
    const i64 unseen = i64{SequenceDistance(sequence, lastSequence)} - 1;
    const i64 wanted = 1 + std::max<i64>(std::min<i64>(unseen, n), 0);

    std::vector<u32> offsets;
    FrameKind kind = FrameKind::kNone;
    i32 code = kNoCode;
    u32 length = 0;
    for (u32 offset = 0; std::ssize(offsets) < wanted; offset += length) {
        if (LDeviceBase::ReadMessageHeader(payload, offset, kind, code, length) != 0)
            break;
        offsets.push_back(offset);
        if (length < kMinFrameLength)
            break;
    }
    std::ranges::reverse(offsets);
    return offsets;
}
