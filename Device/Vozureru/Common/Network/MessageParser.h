#pragma once

#include <optional>
#include <vector>

#include "Vozureru/Common/Network/NetworkMessage.h"

/// Cuts received bytes into messages, and skips whatever can't begin one. How the bytes were cut
/// on their way makes no difference. Memory follows what has arrived, not what a header announces.
class MessageParser {
public:
    /// Where the next bytes are to be read to. Any datagram fits.
    std::span<u8> GetReadSpace();

    /// Says how many bytes were stored there.
    void Commit(std::size_t count) { mEnd += count; }

    /// The next whole message, whose payload is valid until GetReadSpace is called again.
    [[nodiscard]] std::optional<NetworkMessageView> Next();

    /// Once Next has given all, the message that the bytes held begin, if its header is whole and
    /// its payload isn't: the header, with the payload so far. A caller may take it over, finish it
    /// through TakeFront, and have the parser forget it with DropRest. That saves the parser moving
    /// a large start to the front of its memory for each read.
    [[nodiscard]] std::optional<NetworkMessageView> Unfinished() const;

    /// The first bytes held, up to `count` of them, which the parser then forgets. They stay valid
    /// until GetReadSpace is called again.
    [[nodiscard]] Duvi::ByteSpan TakeFront(std::size_t count);

    /// Forgets an unfinished message, as at the end of a datagram.
    void DropRest() { mBegin = mEnd; }

private:
    Duvi::ByteSpan GetRest() const { return Duvi::ByteSpan(mBytes).subspan(mBegin, mEnd - mBegin); }
    std::optional<NetworkMessageHeader> SkipToHeader();

    std::vector<u8> mBytes;
    std::size_t mBegin = 0;
    std::size_t mEnd = 0;
};
