#include <algorithm>
#include <optional>

#include "Vozureru/Common/Local/DeviceLocal.h"

using Duvi::IVariant;
using Duvi::Mutex;

i32 LDeviceLocal::SendRequest(i32 code, const IVariant& body) {
    const Mutex::ScopedLock lock(&mPipeLock);
    if (mState != State::kConnected ||
        WriteMessage(FrameKind::kOneWayRequest, code, body, mMessageBuffer) < 0) {
        return E_FAIL;
    }
    return WritePipe(mMessageBuffer, Deadline(kRequestLimitMs));
}

i32 LDeviceLocal::SetParamValue(const ParamKey& key, const IVariant& value) {
    const Mutex::ScopedLock lock(&mPipeLock);
    if (mState != State::kConnected || WriteSetMessage(key, value, mMessageBuffer) < 0)
        return E_FAIL;
    return WritePipe(mMessageBuffer, Deadline(kRequestLimitMs));
}

i32 LDeviceLocal::GetParamRanges(const ParamRanges& request, ParamValues& ranges) {
    return GetSet(kRangesCode, request, ranges);
}

i32 LDeviceLocal::GetParamValues(const ParamDescriptors& descriptors, ParamValues& values) {
    return GetSet(kValuesCode, descriptors, values);
}

i32 LDeviceLocal::GetParamValue(const ParamKey& key, IVariant& value) {
    const Mutex::ScopedLock lock(&mPipeLock);
    if (mState != State::kConnected)
        return E_FAIL;

    const ExchangeResult result = Exchange(key.id, key.qualifier);
    if (result == ExchangeResult::kNotSent)
        return E_FAIL;
    if (result == ExchangeResult::kNoReply) {
        value.Clear();
        return ZEVE_BAD_REPLY;
    }
    return ReadValueReply(mMessageBuffer, value);
}

i32 LDeviceLocal::GetSet(i32 code, const IVariant& request, ParamValues& reply) {
    const Mutex::ScopedLock lock(&mPipeLock);
    if (mState != State::kConnected || Exchange(code, request) != ExchangeResult::kReplied)
        return E_FAIL;

    i32 replyCode = kNoCode;
    FrameKind kind = FrameKind::kNone;
    const i32 result = ReadMessage(mMessageBuffer, 0, replyCode, reply, kind);
    return kind == FrameKind::kValues ? result : E_FAIL;
}

// Leaves the reply in mMessageBuffer.
LDeviceLocal::ExchangeResult LDeviceLocal::Exchange(i32 code, const IVariant& body) {
    if (WriteRequestMessage(code, body, mMessageBuffer) < 0)
        return ExchangeResult::kNotSent;

    const Deadline deadline(kRequestLimitMs);
    if (WritePipe(mMessageBuffer, deadline) < 0)
        return ExchangeResult::kNotSent;

    mOutOfStep = true;
    if (ReadPipe(mRequestPipe, mMessageBuffer, 0, deadline, nullptr) != ReadResult::kDone)
        return ExchangeResult::kNoReply;
    mOutOfStep = false;
    return ExchangeResult::kReplied;
}

i32 LDeviceLocal::WritePipe(const Buffer& buffer, const Deadline& deadline) {
    for (Duvi::ByteSpan rest = buffer->GetBytes(); !rest.empty() && !mOutOfStep;) {
        const Duvi::ByteSpan piece = rest.first(std::min<std::size_t>(rest.size(), kPieceSize));
        mOutOfStep = !mRequestPipe.Write(piece, deadline);
        rest = rest.subspan(piece.size());
    }
    return mOutOfStep ? E_FAIL : 0;
}

// Reads whole messages into the buffer from `offset` on, until the frame at its start is complete.
// Unless it fails, the buffer ends where the bytes do, so that an interrupted read can be resumed.
LDeviceLocal::ReadResult LDeviceLocal::ReadPipe(MessagePipe& pipe, const Buffer& buffer, u32 offset,
                                                const Deadline& deadline, HANDLE interrupt) {
    Duvi::IBuffer& bytes = *buffer.GetWritable();
    u32 received = offset;
    u32 wanted = received + kPieceSize;
    while (!mStop) {
        bytes.SetSize(std::min(wanted, kMaxMessageSize));
        const auto [error, size] =
            pipe.Read(bytes.GetWritableBytes().subspan(received), deadline, interrupt);
        if (error == ERROR_OPERATION_ABORTED) {
            bytes.SetSize(received);
            return ReadResult::kInterrupted;
        }

        received += size;
        const bool messageGoesOn = error == ERROR_MORE_DATA;
        const std::optional<u32> frameLength =
            Duvi::ByteReader(bytes.GetBytes().first(received)).Peek<u32>();
        if ((error != ERROR_SUCCESS && !messageGoesOn) || size == 0 || !frameLength ||
            *frameLength > kMaxMessageSize) {
            break;
        }

        if (received < *frameLength) {
            wanted = *frameLength;
        } else if (!messageGoesOn) {
            bytes.SetSize(received);
            return ReadResult::kDone;
        } else if (received < kMaxMessageSize) {
            // Further frames share the message, and nothing says how many.
            wanted = 2 * received;
        } else {
            break;
        }
    }
    return ReadResult::kFailed;
}
