#include "Support/Wire.h"

namespace Support::Wire {

using Duvi::i32;
using Duvi::i64;
using Duvi::u32;

namespace {

constexpr u32 kHeadSize = 12;
constexpr u32 kVersion = 1;
constexpr u32 kArrayTag = 16;

Bytes Copy(Duvi::ByteSpan bytes) {
    return {bytes.begin(), bytes.end()};
}

// Variants and frames both begin with their whole length and two more words.
Bytes WithHead(u32 second, u32 third, const Bytes& payload) {
    return Join({Words({kHeadSize + static_cast<u32>(payload.size()), second, third}), payload});
}

}  // namespace

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

Bytes Words(std::initializer_list<u32> words) {
    return Copy(Duvi::AsBytes(words.begin(), words.size() * sizeof(u32)));
}

Bytes Empty() {
    return WithHead(kVersion, 0, {});
}

Bytes Bool(bool value) {
    return WithHead(kVersion, 1, Copy(Duvi::BytesOf(value)));
}

Bytes Int32(i32 value) {
    return WithHead(kVersion, 6, Copy(Duvi::BytesOf(value)));
}

Bytes Int64(i64 value) {
    return WithHead(kVersion, 10, Copy(Duvi::BytesOf(value)));
}

Bytes Buffer(const Bytes& bytes) {
    return WithHead(kVersion, 14, bytes);
}

Bytes Text(std::string_view utf8) {
    return WithHead(kVersion, 15, Join({Bytes(utf8.begin(), utf8.end()), Bytes{0}}));
}

Bytes Array(const std::vector<Bytes>& elements) {
    return WithHead(kVersion, kArrayTag, Join(elements));
}

Bytes NestedArrays(u32 depth, const Bytes& innermost) {
    std::vector<Bytes> heads;
    for (u32 level = depth; level > 0; --level) {
        const u32 total = level * kHeadSize + static_cast<u32>(innermost.size());
        heads.push_back(Words({total, kVersion, kArrayTag}));
    }
    heads.push_back(innermost);
    return Join(heads);
}

Bytes Entry(const Bytes& value, i32 id, const Bytes& qualifier) {
    return Array({value, Int32(id), qualifier});
}

Bytes Frame(u32 kind, i32 code, const Bytes& body) {
    return WithHead(kind, static_cast<u32>(code), body);
}

Bytes ValueReply(const Bytes& value, i32 id) {
    return Frame(0, id, Array({Entry(value, id)}));
}

Bytes Notification(const Bytes& value, i32 id) {
    return Frame(0, -6, Array({Entry(value, id)}));
}

Bytes Handshake(i64 token, bool flag) {
    return Notification(Array({Int64(token), Bool(flag)}), -4);
}

}  // namespace Support::Wire
