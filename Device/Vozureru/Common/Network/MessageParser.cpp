/*
 * Keeps received bytes in one vector, where mBegin and mEnd bound those not yet consumed. A reader
 * calls GetReadSpace, Commit, and then Next until it returns nothing, and an incomplete message
 * stays for the next round.
 */
#include "Vozureru/Common/Network/MessageParser.h"

#include <algorithm>

namespace {

// A read costs far more than a copy, so one read should be able to bring several large messages.
constexpr std::size_t kReadSize = 256 * 1024;

}  // namespace

std::span<u8> MessageParser::GetReadSpace() {
    // Moving the rest to the front reuses consumed space, but overwrites the bytes that earlier
    // views point to.
    if (mBegin > 0) {
        std::ranges::copy(GetRest(), mBytes.begin());
        mEnd -= mBegin;
        mBegin = 0;
    }
    // With 10 bytes left over in a vector of 262,144, it grows to 262,154.
    if (mBytes.size() - mEnd < kReadSize)
        mBytes.resize(mEnd + kReadSize);
    return std::span(mBytes).subspan(mEnd, kReadSize);
}

std::optional<NetworkMessageView> MessageParser::Next() {
    const std::optional<NetworkMessageHeader> header = SkipToHeader();
    if (!header)
        return std::nullopt;
    const auto message = Duvi::ByteReader(GetRest()).ReadBytes(header->totalLength);
    // Nothing has been consumed yet, so the next call finds the same header again.
    if (!message)
        return std::nullopt;
    mBegin += message->size();
    return NetworkMessageView{*header, message->subspan(header->headerLength)};
}

std::optional<NetworkMessageView> MessageParser::Unfinished() const {
    const Duvi::ByteSpan rest = GetRest();
    const auto header = Duvi::ByteReader(rest).Peek<NetworkMessageHeader>();
    if (!header || !header->IsValid() || rest.size() < header->headerLength ||
        rest.size() >= header->totalLength) {
        return std::nullopt;
    }
    return NetworkMessageView{*header, rest.subspan(header->headerLength)};
}

Duvi::ByteSpan MessageParser::TakeFront(std::size_t count) {
    const Duvi::ByteSpan front = GetRest().first(std::min(count, mEnd - mBegin));
    mBegin += front.size();
    return front;
}

std::optional<NetworkMessageHeader> MessageParser::SkipToHeader() {
    for (;; ++mBegin) {
        const auto header = Duvi::ByteReader(GetRest()).Peek<NetworkMessageHeader>();
        // Too few bytes for a header also end the search, and are kept because they may be the
        // start of one.
        if (!header || header->IsValid())
            return header;
    }
}
