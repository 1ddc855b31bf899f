#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Support/Wire.h"
#include "Vozureru/Common/Integers.h"

// Spells out DNS messages for tests, without any of the code under test.

namespace Support::Dns {

constexpr u32 kTimeToLive = 100;
constexpr u32 kGoodbye = 0;

using Wire::Join;

/// Each text after its length byte: the entries of a TXT record, or the labels of a name.
Bytes Counted(const std::vector<std::string>& texts);

/// "a.b", uncompressed.
Bytes Name(std::string_view dotted);

/// Whole records. All but PTR have the cache-flush bit.
Bytes Ptr(std::string_view name, std::string_view target, u32 timeToLive = kTimeToLive);
Bytes Srv(std::string_view name, std::string_view host, u16 port, u32 timeToLive = kTimeToLive);
Bytes Txt(std::string_view name, const Bytes& data, u32 timeToLive = kTimeToLive);
Bytes A(std::string_view host, u32 address, u32 timeToLive = kTimeToLive);
Bytes Aaaa(std::string_view host);

Bytes Response(const std::vector<Bytes>& records);

/// A unit's announcement with compressed names, as a responder sends it: PTR, TXT, SRV (port 51000
/// of "zodo.local"), AAAA and A (192.0.2.7) for "Desk._rozevar-device._tcp.local".
Bytes CompressedAnnouncement();

}  // namespace Support::Dns
