/*
 * Turns each request or parameter call into one frame in mSendBuffer, sends it on the request
 * channel and decodes the reply. One-way requests and SetParamValue go through SendFrame, and the
 * getters through Exchange and SendFrameAndWait, which block until the reply or the time limit. A
 * failed link drops the connection, while a reply that can't be decoded leaves it up. Identity
 * queries carry no payload, use a channel of their own and work without a connected device.
 */
#include <windows.h>

#include <mmsystem.h>

#include "Vozureru/Common/Network/DeviceNetwork.h"

using Duvi::DeviceIdentifier;
using Duvi::IVariant;
using Duvi::RCPtr;

namespace {

constexpr i32 kLinkFailed = -1;
constexpr i32 kIdentityUnchanged = 1;

// The instance location of a record that stands for whichever unit has its address and port.
constexpr u64 kPlaceholderLocation = 1;

// A unit tells its identity as the array [identifier, name].
bool ReadIdentity(Duvi::ByteSpan reply, DeviceIdentifier& out) {
    Duvi::VariantFast identity;
    // Anything but a readable array of two is refused before `out` is touched.
    if (identity.Deserialize(reply.data(), static_cast<u32>(reply.size())) < 0 ||
        identity.GetCount() != 2) {
        return false;
    }
    Duvi::VariantFast element;
    identity.GetAt(0, element);
    out.Assign(element);
    identity.GetAt(1, element);
    out.SetName(Duvi::WideString(element.GetString()));
    return true;
}

}  // namespace

i32 LDeviceNetwork::SendFrame(const Buffer& frame) {
    // The local reference keeps the connection alive during the send, and tells DropConnection
    // which one failed, so that a replacement made meanwhile survives.
    const Connection connection = mConnection;
    if (!connection)
        return ZEVE_NOT_CONNECTED;
    mLastSendTime = timeGetTime();
    if (connection->Send(frame, kRequestChannel) == NETWORK_NO_ERROR)
        return ZEVE_OK;
    DropConnection(connection, Removal::kDontWait);
    return kLinkFailed;
}

i32 LDeviceNetwork::SendFrameAndWait(const Buffer& frame, RCPtr<Duvi::LIBuffer>& reply) {
    const Connection connection = mConnection;
    if (!connection)
        return ZEVE_NOT_CONNECTED;
    mLastSendTime = timeGetTime();
    // The one mReplyEvent serves each wait in turn, which works only as long as requests don't
    // overlap.
    if (connection->Request(frame, kRequestChannel, reply, kRequestChannel, kReplyLimitMs,
                            mReplyEvent) != NETWORK_NO_ERROR) {
        // A time-out counts as a broken link too. Replies come on one shared channel, so a late
        // one on a kept connection could be taken for the answer to the next request.
        DropConnection(connection, Removal::kDontWait);
        return kLinkFailed;
    }
    mLastReceiveTime = timeGetTime();
    return ZEVE_OK;
}

i32 LDeviceNetwork::SendRequest(i32 code, const IVariant& body) {
    WriteMessage(FrameKind::kOneWayRequest, code, body, mSendBuffer);
    return SendFrame(mSendBuffer);
}

// No reply is awaited, so ZEVE_OK means that the frame was sent, not that the unit has taken the
// value.
i32 LDeviceNetwork::SetParamValue(const ParamKey& key, const IVariant& value) {
    WriteSetMessage(key, value, mSendBuffer);
    return SendFrame(mSendBuffer);
}

i32 LDeviceNetwork::GetParamRanges(const ParamRanges& request, ParamValues& ranges) {
    return RequestSet(kRangesCode, request, ranges);
}

i32 LDeviceNetwork::GetParamValues(const ParamDescriptors& descriptors, ParamValues& values) {
    return RequestSet(kValuesCode, descriptors, values);
}

i32 LDeviceNetwork::GetParamValue(const ParamKey& key, IVariant& value) {
    RCPtr<Duvi::LIBuffer> reply;
    // A single parameter is asked for with its own id as the message code and its qualifier as the
    // body, whereas RequestSet uses a fixed code and puts the whole list in the body.
    const i32 result = Exchange(key.id, key.qualifier, reply, value);
    return result < 0 ? result : ReadValueReply(reply, value);
}

i32 LDeviceNetwork::RequestSet(i32 code, const IVariant& request, ParamValues& out) {
    RCPtr<Duvi::LIBuffer> reply;
    if (const i32 result = Exchange(code, request, reply, out); result < 0)
        return result;
    i32 replyCode = kNoCode;
    FrameKind kind = FrameKind::kNone;
    const i32 result = ReadMessage(reply, 0, replyCode, out, kind);
    // The kind is judged before the result. It starts as kNone, so a reply that yields no kind is
    // refused like one of the wrong kind. For a values frame the result of ReadMessage is passed
    // on, even a negative one.
    if (kind == FrameKind::kValues)
        return result;
    out.Clear();
    return ZEVE_BAD_REPLY;
}

i32 LDeviceNetwork::Exchange(i32 code, const IVariant& body, RCPtr<Duvi::LIBuffer>& reply,
                             IVariant& out) {
    WriteRequestMessage(code, body, mSendBuffer);
    const i32 result = SendFrameAndWait(mSendBuffer, reply);
    if (result < 0)
        out.Clear();
    return result;
}

bool LDeviceNetwork::MatchesIdentifier(const DeviceIdentifier& id) {
    if (LDeviceBase::MatchesIdentifier(id))
        return true;
    const DeviceRecord::Version record = GetIdentifier();
    if (record->GetIPAddress() != id.GetIPAddress() || record->GetPort() != id.GetPort())
        return false;
    // A record with any other location still matches, but keeps its own data.
    if (record->GetInstanceLocation() == kPlaceholderLocation)
        SetIdentifier(id);
    return true;
}

i32 LDeviceNetwork::RefreshIdentifier(DeviceIdentifier& out) {
    out = *GetIdentifier();
    const RCPtr<Duvi::LIBuffer> reply = QueryIdentity();
    if (!reply || !ReadIdentity(reply->GetBytes(), out) || *GetIdentifier() != out)
        return E_FAIL;

    // Set even when the record stays as it is: the first refresh of a device that wasn't ready
    // returns ZEVE_OK, and a second with the same answer returns 1.
    const bool wasReady = mReady.exchange(true);
    // The inequality above turns away another unit's answer. This comparison looks for differences
    // worth storing in the same unit's record, such as a new name.
    if (DeviceRecord::AreIdentical(*GetIdentifier(), out))
        return wasReady ? kIdentityUnchanged : ZEVE_OK;
    SetIdentifier(out);
    return ZEVE_OK;
}

RCPtr<Duvi::LIBuffer> LDeviceNetwork::QueryIdentity() {
    Connection connection = mConnection;
    // This connection isn't stored in mConnection, so the device itself stays disconnected. Nor
    // does a failed query drop a connection that the device already has.
    if (!connection)
        connection = CreateConnection(LNetworkConnection::kAllOnB);
    RCPtr<Duvi::LIBuffer> reply;
    const bool answered =
        connection && connection->Request(nullptr, kIdentityChannel, reply, kIdentityChannel,
                                          kReplyLimitMs, mReplyEvent) == NETWORK_NO_ERROR;
    return answered ? reply : nullptr;
}
