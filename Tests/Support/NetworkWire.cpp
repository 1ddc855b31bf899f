#include "Support/NetworkWire.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "Vozureru/Common/Network/UnitValues.h"

using Duvi::u32;
using Duvi::u8;

namespace Support::Wire {
namespace {

constexpr u32 kHeaderSize = 52;

// The constants can be configured, so they are the one thing that is taken from the product.
Bytes InMemory(const GUID& guid) {
    const Duvi::ByteSpan bytes = Duvi::BytesOf(guid);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

Bytes Magic() {
    return Hex("13e15c78 281eb642 b33d690f 16e35c7e");
}

Bytes Encode(const Message& message) {
    return Join({Magic(),
                 Words({kHeaderSize + static_cast<u32>(message.payload.size()), kHeaderSize, 2, 0,
                        message.channel, message.sequence, message.batchCount,
                        message.fragmentCount, message.fragmentIndex}),
                 message.payload});
}

std::optional<Message> TakeMessage(Bytes& bytes) {
    if (bytes.size() < kHeaderSize)
        return std::nullopt;
    const u32 total = WordAt(bytes, 16);
    const Bytes expected = Join({Magic(), Words({total, kHeaderSize, 2, 0})});
    if (total < kHeaderSize || !std::equal(expected.begin(), expected.end(), bytes.begin()))
        throw std::runtime_error("malformed message header");
    if (bytes.size() < total)
        return std::nullopt;

    Message message{WordAt(bytes, 32),
                    WordAt(bytes, 36),
                    Bytes(bytes.begin() + kHeaderSize, bytes.begin() + total),
                    WordAt(bytes, 40),
                    WordAt(bytes, 44),
                    WordAt(bytes, 48)};
    bytes.erase(bytes.begin(), bytes.begin() + total);
    return message;
}

Message Acknowledgement(u32 channel, u32 sequence) {
    return {.channel = 5, .payload = Words({channel, sequence})};
}

Message ResendRequest(u32 channel, u32 sequence) {
    return {.channel = 6, .payload = Words({channel, sequence})};
}

Bytes Probe() {
    return InMemory(kProbeConstant);
}

Bytes PortExchange(Duvi::u16 udpPort) {
    return Join({InMemory(kExchangeConstant),
                 Bytes{static_cast<u8>(udpPort), static_cast<u8>(udpPort >> 8)}});
}

u32 WordAt(const Bytes& bytes, std::size_t offset) {
    u32 word = 0;
    for (std::size_t index = sizeof(word); index-- > 0;)
        word = word << 8 | bytes.at(offset + index);
    return word;
}

Bytes Pattern(std::size_t size, u32 seed) {
    std::minstd_rand random(seed + 1);
    Bytes bytes(size);
    std::ranges::generate(bytes, [&] { return static_cast<u8>(random() >> 8); });
    return bytes;
}

}  // namespace Support::Wire
