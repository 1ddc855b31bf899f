#pragma once

#include <algorithm>

#include "Vozureru/MulticastDNS/DomainName.h"

namespace MulticastDNS {

/// The system's index of a network interface.
using InterfaceId = u32;
constexpr InterfaceId kAnyInterface = 0;

enum class RecordType : u16 { kA = 1, kPTR = 12, kTXT = 16, kAAAA = 28, kSRV = 33 };

/// What a question asks for. The class is always IN.
struct RecordKey {
    RecordType type{};
    InterfaceId interfaceId = kAnyInterface;
    DomainName name;

    bool operator==(const RecordKey&) const = default;

    bool IsAnsweredBy(const RecordKey& record) const {
        return type == record.type &&
               (interfaceId == kAnyInterface || interfaceId == record.interfaceId) &&
               name == record.name;
    }
};

/// One record, as heard on one interface.
struct ResourceRecord {
    RecordKey key;
    /// Borrowed: an address, TXT entries, or the priority, weight and port of an SRV record.
    Duvi::ByteSpan data;
    /// The name that ends the data of a PTR or SRV record.
    DomainName target;
    /// In seconds, below 2^31: a larger one is read as 0. Zero is a goodbye: the sender withdraws
    /// the record. The cache doesn't take it, and drops its own copy a second later unless the
    /// record is renewed meanwhile.
    u32 timeToLive = 0;
    /// The sender owns the key, so older records with that key are out of date.
    bool flushesCache = false;

    bool HasTarget() const { return key.type == RecordType::kPTR || key.type == RecordType::kSRV; }

    bool IsSameAs(const ResourceRecord& other) const {
        return key == other.key && target == other.target && std::ranges::equal(data, other.data);
    }
};

}  // namespace MulticastDNS
