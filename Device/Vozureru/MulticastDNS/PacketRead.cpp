#include "Vozureru/MulticastDNS/Packet.h"

namespace MulticastDNS {
namespace {

using Duvi::ByteReader;
using Duvi::ByteSpan;

constexpr u16 kOpcodeMask = 0x7800;
constexpr u16 kResponseCodeMask = 0x000F;
constexpr u16 kCacheFlushFlag = 0x8000;
constexpr std::size_t kTypeAndClassSize = 4;
// RFC 2181, section 8: a TTL with its top bit set counts as 0.
constexpr u32 kMaxTimeToLive = 0x7FFFFFFF;

std::size_t OffsetIn(ByteSpan packet, const ByteReader& reader) {
    return static_cast<std::size_t>(reader.GetRest().data() - packet.data());
}

/// Appends labels up to the closing zero, and gives that zero, or up to a pointer, and gives that.
std::optional<u16> ReadLabels(ByteReader& reader, DomainName& name) {
    while (const std::optional<u8> size = reader.Peek<u8>()) {
        if (*size >= kNamePointerMark >> 8)
            return reader.ReadBigEndian<u16>();
        if (*size == 0)
            return reader.Read<u8>();
        const std::optional<ByteSpan> label = reader.ReadBytes(1u + *size);
        if (!label || !name.AppendLabel(label->subspan(1)))
            break;
    }
    return std::nullopt;
}

bool ReadName(ByteSpan packet, ByteReader& reader, DomainName& name) {
    // What a pointer leads to must lie wholly before the labels that led to it. The window shrinks
    // with every jump, which rules out loops.
    ByteSpan earlier = packet.first(OffsetIn(packet, reader));
    std::optional<u16> end = ReadLabels(reader, name);
    while (end && *end != 0) {
        const std::size_t offset = *end - kNamePointerMark;
        ByteReader pointedAt(earlier);
        if (offset < kHeaderSize || !pointedAt.Skip(offset))
            return false;
        earlier = earlier.first(offset);
        end = ReadLabels(pointedAt, name);
    }
    return end.has_value();
}

/// The size of a record's data before its target name, or nothing for a type we don't know.
std::optional<std::size_t> GetPlainDataSize(RecordType type, std::size_t wholeSize) {
    switch (type) {
        case RecordType::kA:
            return 4;
        case RecordType::kAAAA:
            return 16;
        case RecordType::kPTR:
            return 0;
        case RecordType::kSRV:
            return 6;
        case RecordType::kTXT:
            return wholeSize;
    }
    return std::nullopt;
}

/// Consumes one record, and appends it if it is of use. Returns false when it is malformed.
bool ReadRecord(ByteSpan packet, ByteReader& reader, InterfaceId heardOn,
                std::vector<ResourceRecord>& records) {
    ResourceRecord record;
    if (!ReadName(packet, reader, record.key.name))
        return false;
    const auto type = reader.ReadBigEndian<u16>();
    const auto recordClass = reader.ReadBigEndian<u16>();
    const auto timeToLive = reader.ReadBigEndian<u32>();
    const auto size = reader.ReadBigEndian<u16>();
    const std::optional<ByteSpan> body = size ? reader.ReadBytes(*size) : std::nullopt;
    if (!type || !recordClass || !timeToLive || !body)
        return false;

    record.key.type = RecordType{*type};
    record.key.interfaceId = heardOn;
    record.timeToLive = *timeToLive <= kMaxTimeToLive ? *timeToLive : 0;
    record.flushesCache = (*recordClass & kCacheFlushFlag) != 0;
    const std::optional<std::size_t> plainSize = GetPlainDataSize(record.key.type, body->size());
    if (!plainSize || (*recordClass & ~kCacheFlushFlag) != kClassIN)
        return true;

    ByteReader bodyReader(*body);
    const std::optional<ByteSpan> data = bodyReader.ReadBytes(*plainSize);
    if (!data || (record.HasTarget() && !ReadName(packet, bodyReader, record.target)))
        return false;
    record.data = *data;
    records.push_back(record);
    return bodyReader.IsAtEnd();
}

}  // namespace

std::vector<ResourceRecord> ReadResponse(ByteSpan packet, InterfaceId heardOn) {
    if (packet.size() < kHeaderSize)
        return {};
    ByteReader reader(packet);
    std::array<u16, kHeaderSize / sizeof(u16)> header;
    for (u16& field : header)
        field = reader.ReadBigEndian<u16>().value_or(0);
    const auto [id, flags, questions, answers, authorities, additionals] = header;
    if ((flags & (kResponseFlag | kOpcodeMask | kResponseCodeMask)) != kResponseFlag)
        return {};

    for (int left = questions; left > 0; --left) {
        DomainName name;
        if (!ReadName(packet, reader, name) || !reader.Skip(kTypeAndClassSize))
            return {};
    }
    std::vector<ResourceRecord> records;
    for (int left = answers + authorities + additionals; left > 0; --left) {
        if (!ReadRecord(packet, reader, heardOn, records))
            return {};
    }
    return records;
}

}  // namespace MulticastDNS
