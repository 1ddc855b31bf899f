/*
 * Builds DNS messages from the inside out. Word and Long make big-endian numbers, Name and Counted
 * make length-prefixed texts, and Record sets a name, type, class, lifetime and length before its
 * data. The public record functions choose the type and class, and Response puts a header before
 * finished records. CompressedAnnouncement is laid out by hand, since its names hold offsets into
 * the whole message.
 */
#include "Support/Discovery/DnsBytes.h"

#include <sstream>

namespace Support::Dns {
namespace {

// High byte first: 0x1234 gives 12 34. Bits above the low sixteen are dropped.
Bytes Word(std::size_t value) {
    return {static_cast<u8>(value >> 8), static_cast<u8>(value)};
}

Bytes Long(u32 value) {
    return Join({Word(value >> 16), Word(value)});
}

Bytes Record(std::string_view name, const char* typeAndClass, u32 timeToLive, const Bytes& data) {
    return Join({Name(name), Hex(typeAndClass), Long(timeToLive), Word(data.size()), data});
}

}  // namespace

// A text must fit its single length byte, so it may have 255 bytes at most.
Bytes Counted(const std::vector<std::string>& texts) {
    Bytes bytes;
    for (const std::string& text : texts) {
        bytes.push_back(static_cast<u8>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    return bytes;
}

Bytes Name(std::string_view dotted) {
    std::vector<std::string> labels;
    std::istringstream stream{std::string(dotted)};
    for (std::string label; std::getline(stream, label, '.');)
        labels.push_back(label);
    // The empty label adds the closing zero byte: "a.b" gives 01 61 01 62 00, and an empty name
    // just 00.
    labels.emplace_back();
    return Counted(labels);
}

Bytes Ptr(std::string_view name, std::string_view target, u32 timeToLive) {
    return Record(name, "000c 0001", timeToLive, Name(target));
}

Bytes Srv(std::string_view name, std::string_view host, u16 port, u32 timeToLive) {
    // Long(0) fills two 16-bit fields, the priority and the weight.
    return Record(name, "0021 8001", timeToLive, Join({Long(0), Word(port), Name(host)}));
}

Bytes Txt(std::string_view name, const Bytes& data, u32 timeToLive) {
    return Record(name, "0010 8001", timeToLive, data);
}

Bytes A(std::string_view host, u32 address, u32 timeToLive) {
    return Record(host, "0001 8001", timeToLive, Long(address));
}

Bytes Aaaa(std::string_view host) {
    return Record(host, "001c 8001", kTimeToLive, Hex("fe80 0000 0000 0000 0000 0000 0000 0007"));
}

Bytes Response(const std::vector<Bytes>& records) {
    // Long(0) covers the authority and additional counts, as the records all go in as answers.
    return Join({Hex("0000 8400 0000"), Word(records.size()), Long(0), Join(records)});
}

// Pointers count from the message's first byte: 12 bytes of header, 16 of the first label and 5 of
// the second put "local" at 33, hexadecimal 21. A text of another length moves the pointers to
// what follows it and changes its record's data length.
Bytes CompressedAnnouncement() {
    // Pointers: 0c is the service type, 21 "local", 32 the instance, and 9d the host.
    return Join({
        Hex("0000 8400 0000 0001 0000 0004"),
        Hex("0f 5f726f7a657661722d646576696365 04 5f746370 05 6c6f63616c 00"),
        Hex("000c 0001 00001194 0007 04 4465736b c00c"),
        Hex("c032 0010 8001 00001194 0046"),
        Counted({"device-name=Desk", "device-product-guid=00112233445566778899AABBCCDDEEFF"}),
        Hex("c032 0021 8001 00000078 000d 0000 0000 c738 04 7a6f646f c021"),
        Hex("c09d 001c 8001 00000078 0010 fe80 0000 0000 0000 0000 0000 0000 0007"),
        Hex("c09d 0001 8001 00000078 0004 c0000207"),
    });
}

}  // namespace Support::Dns
