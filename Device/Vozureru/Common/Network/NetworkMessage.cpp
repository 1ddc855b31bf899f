#include "Vozureru/Common/Network/NetworkMessage.h"

#include <algorithm>

NetworkMessageHeader NetworkMessageHeader::Make(u32 channel, u32 sequence, u32 payloadSize) {
    return {.totalLength = kSize + payloadSize, .channel = channel, .sequence = sequence};
}

bool NetworkMessageHeader::IsValid() const {
    const u32 longestHeader = extensionFlag != 0 ? kMaxExtendedSize : kSize;
    return magic == kMagic && version == kVersion && headerLength >= kSize &&
           headerLength <= std::min(longestHeader, totalLength) &&
           totalLength <= kMaxNetworkMessageSize;
}

std::vector<Duvi::ByteSpan> SplitIntoFragments(Duvi::ByteSpan payload) {
    const std::size_t count = (payload.size() + kMaxDatagramPayload - 1) / kMaxDatagramPayload;
    std::vector<Duvi::ByteSpan> fragments(count);
    if (count == 0)
        return fragments;

    const std::size_t share = payload.size() / count;
    std::size_t remainder = payload.size() % count;
    for (Duvi::ByteSpan& fragment : fragments) {
        const std::size_t extra = std::min(remainder, kMaxDatagramPayload - share);
        remainder -= extra;
        fragment = payload.first(share + extra);
        payload = payload.subspan(fragment.size());
    }
    return fragments;
}
