#include <algorithm>
#include <optional>

#include "DuviFramework/Utilities/Storage/ByteReader.h"
#include "Vozureru/Common/DeviceBase.h"

using Duvi::ByteReader;
using Duvi::IVariant;
using Duvi::VariantFast;

namespace {

constexpr i32 kFrameIncomplete = 1;

ByteReader ReadFrom(const LDeviceBase::Buffer& buffer, u32 offset) {
    const Duvi::ByteSpan bytes = buffer ? buffer->GetBytes() : Duvi::ByteSpan();
    return ByteReader(bytes.subspan(std::min<std::size_t>(offset, bytes.size())));
}

}  // namespace

i32 LDeviceBase::WriteMessage(FrameKind kind, i32 code, const IVariant& body,
                              const Buffer& buffer) {
    const u32 bodySize = body.GetSerializedSize();
    const FrameHeader header{Duvi::CheckedSize(u64{bodySize} + sizeof(FrameHeader)), kind, code};
    buffer.GetWritable()->Allocate(header.totalLength);

    u8* const frame = buffer.GetWritable()->GetWritableBytes().data();
    return body.Serialize(std::ranges::copy(Duvi::BytesOf(header), frame).out, bodySize);
}

i32 LDeviceBase::WriteRequestMessage(i32 code, const IVariant& body, const Buffer& buffer) {
    return WriteMessage(FrameKind::kRequest, code, body, buffer);
}

i32 LDeviceBase::WriteSetMessage(const ParamKey& key, const IVariant& value, const Buffer& buffer) {
    ParamValues values;
    values.SetSingleValue(key, value);
    return WriteMessage(FrameKind::kValues, kSetOrNotifyCode, values, buffer);
}

i32 LDeviceBase::ReadMessage(const Buffer& buffer, u32 offset, i32& code, IVariant& body,
                             FrameKind& kind) {
    kind = FrameKind::kNone;
    if (!buffer)
        return E_INVALIDARG;

    ByteReader reader = ReadFrom(buffer, offset);
    const std::size_t available = reader.GetRest().size();
    const std::optional<FrameHeader> header = reader.Read<FrameHeader>();
    if (!header || header->totalLength > available || header->kind >= FrameKind::kNone)
        return E_FAIL;

    kind = header->kind;
    code = header->code;
    if (header->totalLength < kMinFrameLength)
        return E_FAIL;

    // A body has a length word too. It may disagree with the frame's, and then it decides.
    const Duvi::ByteSpan rest = reader.GetRest();
    const i32 result = body.Deserialize(rest.data(), static_cast<u32>(rest.size()));
    return result < 0 ? result : static_cast<i32>(header->totalLength);
}

i32 LDeviceBase::ReadMessageHeader(const Buffer& buffer, u32 offset, FrameKind& kind, i32& code,
                                   u32& length) {
    const ByteReader reader = ReadFrom(buffer, offset);
    kind = FrameKind::kNone;
    code = kNoCode;
    length = reader.Peek<u32>().value_or(0);
    if (length == sizeof(length))
        return 0;

    const std::optional<FrameHeader> header = reader.Peek<FrameHeader>();
    if (!header || header->kind >= FrameKind::kNone)
        return E_FAIL;

    kind = header->kind;
    code = header->code;
    if (length > MAXDWORD - offset)
        return E_FAIL;
    return length > reader.GetRest().size() ? kFrameIncomplete : 0;
}

i32 LDeviceBase::ReadValueReply(const Buffer& reply, IVariant& value) {
    ParamValues values;
    i32 code = kNoCode;
    FrameKind kind = FrameKind::kNone;
    const i32 length = ReadMessage(reply, 0, code, values, kind);

    ParamKey key;
    VariantFast answer;
    if (length < 0 || kind != FrameKind::kValues || values.GetCount() != 1 ||
        values.GetAt(0, answer, key.id, key.qualifier) < 0) {
        value.Clear();
        return ZEVE_BAD_REPLY;
    }

    // A host's VariantFast would share the answer's contents, which go when this module does.
    Duvi::VariantBase plainAnswer;
    value.Assign(answer.CopyTo(plainAnswer));
    return length;
}
