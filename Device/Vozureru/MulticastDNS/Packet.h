#pragma once

#include <span>
#include <vector>

#include "Vozureru/MulticastDNS/Record.h"

// The message format of RFC 1035, as RFC 6762 uses it.

namespace MulticastDNS {

constexpr std::size_t kHeaderSize = 12;
constexpr u16 kResponseFlag = 0x8000;
constexpr u16 kMoreKnownAnswersFlag = 0x0200;
constexpr u16 kClassIN = 1;
/// Both top bits of a length byte: the name goes on at the offset in the other 14 bits.
constexpr u16 kNamePointerMark = 0xC000;

/// Leaves room for the IP and UDP headers, and for a tunnel's, in one Ethernet frame.
constexpr std::size_t kMaxQuerySize = 1440;

using Packet = std::vector<u8>;

/// The class IN records of the types we know, from all sections; their data points into `packet`.
/// Gives none for anything but a response that is well formed from first to last record.
std::vector<ResourceRecord> ReadResponse(Duvi::ByteSpan packet, InterfaceId heardOn);

/// As many packets as it takes to ask the questions, each followed by the known answers to it.
/// No known answer may be too large for a packet of its own.
std::vector<Packet> WriteQueries(std::span<const RecordKey> questions,
                                 std::span<const ResourceRecord> knownAnswers);

}  // namespace MulticastDNS
