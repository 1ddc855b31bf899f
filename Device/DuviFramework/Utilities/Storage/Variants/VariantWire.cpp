/*
 * Reads, checks and writes the wire form of variants. ElementWalker cuts the bytes into forms by
 * their lengths, and ParseForm turns one form into a value that points into those bytes.
 * InspectElements tells whether an array's bytes could be kept as they are. FormWriter writes in
 * the current version only, reserving room for each head and filling it in once the length is
 * known.
 */
#include "DuviFramework/Utilities/Storage/Variants/VariantWire.h"

#include <algorithm>
#include <limits>

namespace Duvi::Detail {
namespace {

constexpr u32 kFormVersion = 1;
constexpr u32 kLegacyFormVersion = 0;

// What each of the legacy version's tags stands for.
constexpr std::array kLegacyTypes = {
    kVariantEmpty,  kVariantBool,   kVariantInt32,     kVariantInt64,
    kVariantFloat,  kVariantDouble, kVariantReference, kVariantOpaqueReference,
    kVariantBuffer, kVariantString, kVariantArray,
};

constexpr ParsedForm kBadHead = {FormStatus::kBadHead, {}};
constexpr ParsedForm kBadPayload = {FormStatus::kBadPayload, {}};

// Accepts a head of either version and gives its type in current terms, so legacy tag 2 becomes
// kVariantInt32. Other versions and tags give nothing.
std::optional<u32> GetType(const FormHead& head) {
    if (head.version == kFormVersion && head.type <= kVariantArray)
        return head.type;
    if (head.version == kLegacyFormVersion && head.type < kLegacyTypes.size())
        return kLegacyTypes[head.type];
    return std::nullopt;
}

ParsedForm ParsePayload(u32 type, ByteSpan payload) {
    if (type == kVariantArray || type == kVariantBuffer)
        return {FormStatus::kRead, RawVariant::FromBlock(type, payload)};
    // Just the empty type goes without a payload. Arrays and buffers of no bytes have already
    // returned above.
    if (payload.empty() != (type == kVariantEmpty))
        return kBadHead;

    RawVariant value{0, 0, type};
    if (value.IsReference())
        return {FormStatus::kBadPayload, RawVariant::FromBlock(kVariantBuffer, payload)};
    if (value.IsScalar()) {
        if (payload.size() != kScalarWidths[type])
            return kBadPayload;
        // The lowest byte comes first, so the walk starts from the last: bytes 34 12 give 0x1234.
        // Bits above the type's width stay zero.
        for (std::size_t i = payload.size(); i-- > 0;)
            value.bits = value.bits << 8 | payload[i];
        return {FormStatus::kRead, value};
    }
    const auto terminator = std::ranges::find(payload, 0);
    if (terminator == payload.end())
        return kBadPayload;
    // The string ends with its first null, and whatever follows in the payload is dropped.
    return {FormStatus::kRead, RawVariant::FromBlock(type, {payload.begin(), terminator + 1})};
}

bool IsCanonicalLeaf(const FormHead& head, ByteSpan payload) {
    if (head.version != kFormVersion)
        return false;
    if (head.type < kScalarWidths.size())
        return payload.size() == kScalarWidths[head.type];
    // The first null has to be the last byte, since reading would drop anything after it. An empty
    // payload fails too.
    if (head.type == kVariantString)
        return std::ranges::find(payload, 0) - payload.begin() == std::ssize(payload) - 1;
    return head.type == kVariantBuffer;
}

}  // namespace

ParsedForm ParseForm(ByteSpan bytes) {
    const std::optional<ByteSpan> form = ElementWalker(bytes).NextForm();
    if (!form)
        return kBadHead;
    ByteReader reader(*form);
    // NextForm returns no form shorter than a head, so this read has its 12 bytes.
    const std::optional<u32> type = GetType(*reader.Read<FormHead>());
    return type ? ParsePayload(*type, reader.GetRest()) : kBadHead;
}

u32 CountElements(ByteSpan elements) {
    u32 count = 0;
    for (ElementWalker walker(elements); walker.NextForm();)
        ++count;
    return count;
}

ArrayShape InspectElements(ByteSpan elements, u32 depth) {
    if (depth > kMaxVariantDepth)
        return ArrayShape::kTooDeep;

    // The walk stops at the limit, so a stack of that many levels takes any input, without
    // recursion.
    std::array<std::optional<ElementWalker>, kMaxVariantDepth + 1> open;
    // `level` is the depth of the array being walked, and open[level] remembers where to go on in
    // it once a nested array ends.
    u32 level = depth;
    open[level].emplace(elements);
    bool isCanonical = true;
    for (;;) {
        const std::optional<ByteSpan> form = open[level]->NextForm();
        if (!form) {
            // Bytes left behind by an impossible length would be lost in rewriting.
            isCanonical &= open[level]->IsAtEnd();
            if (level == depth)
                return isCanonical ? ArrayShape::kCanonical : ArrayShape::kIrregular;
            --level;
            continue;
        }
        ByteReader reader(*form);
        const FormHead head = *reader.Read<FormHead>();
        if (GetType(head) != kVariantArray) {
            isCanonical &= IsCanonicalLeaf(head, reader.GetRest());
            continue;
        }
        if (level == kMaxVariantDepth)
            return ArrayShape::kTooDeep;
        // A legacy head would be written back as the current version, which changes the bytes.
        isCanonical &= head.version == kFormVersion;
        open[++level].emplace(reader.GetRest());
    }
}

bool CanHoldForm(const void* buffer, u32 size, u32 total) {
    // The size is reported as an i32, so a larger form is refused even when it fits the buffer.
    return buffer && total <= size && total <= u32{std::numeric_limits<i32>::max()};
}

void FormWriter::Write(const RawVariant& value) {
    const std::size_t start = mSize;
    mSize += sizeof(FormHead);
    WriteBytes(value.GetBytes());
    WriteHeadAt(start, value.type);
}

void FormWriter::WriteBytes(ByteSpan bytes) {
    // An empty span may hold a null pointer, which memcpy doesn't allow even for zero bytes.
    if (!bytes.empty())
        std::memcpy(mRoom.subspan(mSize, bytes.size()).data(), bytes.data(), bytes.size());
    mSize += bytes.size();
}

// Legacy heads come out in the current version, and an element that fails to parse comes out as an
// empty value. It recurses once per nested array, so the depth has to be limited beforehand, as
// InspectElements can tell.
void FormWriter::WriteCanonical(ByteSpan elements) {
    ElementWalker walker(elements);
    while (const std::optional<RawVariant> element = walker.Next()) {
        if (element->type == kVariantArray)
            WriteArray([&] { WriteCanonical(element->GetBytes()); });
        else
            Write(*element);
    }
}

void FormWriter::WriteHeadAt(std::size_t start, u32 type) {
    // The length counts the head, so four bytes of payload give 16.
    const FormHead head = {static_cast<u32>(mSize - start), kFormVersion, type};
    std::memcpy(mRoom.subspan(start, sizeof(head)).data(), &head, sizeof(head));
}

i32 SerializeToBuffer(const IVariant& value, ConstRCPtr<LIBuffer>& buffer, u32 offset) {
    const u32 total = value.GetSerializedSize();
    // The form starts `offset` bytes in: offset 8 and a form of 16 bytes need 24.
    const std::span<u8> room = EnsureBufferSize(buffer, CheckedSize(u64{offset} + total));
    return value.Serialize(room.subspan(offset).data(), total);
}

}  // namespace Duvi::Detail
