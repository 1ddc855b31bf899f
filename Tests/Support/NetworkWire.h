#pragma once

#include <optional>

#include "Support/Wire.h"

/// Spells and reads the network transport's messages, independently of the product.
namespace Support::Wire {

struct Message {
    bool operator==(const Message&) const = default;

    Duvi::u32 channel = 0;
    Duvi::u32 sequence = 0;
    Bytes payload = {};
    Duvi::u32 batchCount = 0;
    Duvi::u32 fragmentCount = 0;
    Duvi::u32 fragmentIndex = 0;
};

Bytes Magic();
Bytes Encode(const Message& message);

/// Takes the first message off `bytes` once it is whole. Throws at a header that is out of order.
std::optional<Message> TakeMessage(Bytes& bytes);

Message Acknowledgement(Duvi::u32 channel, Duvi::u32 sequence);
Message ResendRequest(Duvi::u32 channel, Duvi::u32 sequence);

/// The hello of a plain connection, and the UDP probe.
Bytes Probe();

/// What each end of a connection with two sockets says first.
Bytes PortExchange(Duvi::u16 udpPort);

/// The little-endian word at `offset`. Throws when it isn't there.
Duvi::u32 WordAt(const Bytes& bytes, std::size_t offset);

/// Bytes that differ from place to place and from seed to seed.
Bytes Pattern(std::size_t size, Duvi::u32 seed = 0);

}  // namespace Support::Wire
