#include "Simulator/Server.h"

#include <cstring>
#include <optional>

#include "DuviFramework/Utilities/Storage/ByteReader.h"

namespace Simulator {
namespace {

using Duvi::VariantFast;

constexpr u32 kIdleLimitMs = 3000;

Bytes MakeFrame(i32 code, const Duvi::IVariant& body) {
    const u32 size = body.GetSerializedSize();
    const FrameHeader header{static_cast<u32>(sizeof(header)) + size, FrameKind::kValues, code};
    Bytes frame(header.totalLength);
    std::memcpy(frame.data(), &header, sizeof(header));
    body.Serialize(frame.data() + sizeof(header), size);
    return frame;
}

void AppendEntry(VariantFast& set, const ParamKey& key, const VariantFast& value) {
    const VariantFast entry[] = {value, VariantFast(key.id), key.qualifier};
    if (!value.IsEmpty())
        set.AppendItem(VariantFast(entry, 3));
}

template <class Visitor>
void ForEachEntry(const Duvi::ParamValuesT<VariantFast>& set, Visitor visit) {
    for (u32 index = 0; index < set.GetCount(); ++index) {
        ParamKey key;
        VariantFast value;
        if (set.GetAt(index, value, key.id, key.qualifier) >= 0)
            visit(key, value);
    }
}

}  // namespace

Server::Server(const std::wstring& deviceKey)
    : mNotificationPipe(LR"(\\.\pipe\N)" + deviceKey),
      mRequestPipe(LR"(\\.\pipe\S)" + deviceKey),
      mToken(i64{GetCurrentProcessId()} << 32) {}

void Server::Run() {
    while (mRequestPipe.Accept(kIdleLimitMs)) {
        if (mNotificationPipe.Accept(kIdleLimitMs)) {
            ++mToken;
            ServeConnection();
        }
        mNotificationPipe.DropClient();
        mRequestPipe.DropClient();
    }
}

void Server::ServeConnection() {
    Bytes received;
    for (;;) {
        const std::optional<FrameHeader> header = Duvi::ByteReader(received).Peek<FrameHeader>();
        if (!header || received.size() < header->totalLength) {
            if (!mRequestPipe.Receive(received))
                return;
            continue;
        }

        VariantFast body;
        if (header->totalLength < kMinFrameLength ||
            body.Deserialize(received.data() + sizeof(*header),
                             header->totalLength - sizeof(*header)) < 0)
            return;
        Handle(*header, body);
        received.erase(received.begin(), received.begin() + header->totalLength);
    }
}

void Server::Handle(const FrameHeader& header, const VariantFast& body) {
    if (header.kind == FrameKind::kValues) {
        Apply(Set(body));
    } else if (header.kind == FrameKind::kOneWayRequest) {
        mNotificationPipe.Send(MakeFrame(kSetOrNotifyCode, Answer(header.code, body)));
    } else if (header.kind == FrameKind::kRequest) {
        mRequestPipe.Send(MakeFrame(header.code, Answer(header.code, body)));
        if (header.code == kHandshakeParam)
            SendHandshake();
    }
}

void Server::Apply(const Set& values) {
    ForEachEntry(
        values, [&](const ParamKey& key, const VariantFast& value) { mUnit.SetValue(key, value); });
    if (const Set taken = Answer(kValuesCode, values); taken.GetCount() > 0)
        mNotificationPipe.Send(MakeFrame(kSetOrNotifyCode, taken));
}

Server::Set Server::Answer(i32 code, const VariantFast& body) const {
    Set answer;
    if (code == kValuesCode || code == kRangesCode) {
        ForEachEntry(Set(body), [&](const ParamKey& key, const VariantFast&) {
            AppendEntry(answer, key, code == kValuesCode ? GetValue(key) : mUnit.GetRange(key));
        });
    } else {
        const ParamKey key{code, body};
        AppendEntry(answer, key, GetValue(key));
    }
    return answer;
}

VariantFast Server::GetValue(const ParamKey& key) const {
    VariantFast value;
    switch (key.id) {
        case kConnectionTokenParam:
            value.SetInt64(mToken);
            break;
        case kHandshakeParam:
            value.SetBool(true);
            break;
        case kDeviceNameParam:
            value.SetString("Simulated unit");
            break;
        case kVendorNameParam:
            value.SetString("Veravozi");
            break;
        case kProductNameParam:
            value.SetString("Zodozer");
            break;
        default:
            value = mUnit.GetValue(key);
    }
    return value;
}

void Server::SendHandshake() {
    const VariantFast tokenAndFlag[] = {GetValue({kConnectionTokenParam}),
                                        GetValue({kHandshakeParam})};
    Set handshake;
    handshake.SetSingleValue({kHandshakeParam}, VariantFast(tokenAndFlag, 2));
    mNotificationPipe.Send(MakeFrame(kSetOrNotifyCode, handshake));
}

}  // namespace Simulator
