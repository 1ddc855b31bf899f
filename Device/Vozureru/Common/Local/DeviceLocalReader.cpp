#include <algorithm>
#include <new>
#include <vector>

#include "Vozureru/Common/Local/DeviceLocal.h"

namespace {

// About what keeping a message costs beyond its bytes.
constexpr u32 kKeptOverhead = 128;

LDeviceBase::Buffer CopyOf(Duvi::ByteSpan bytes) {
    const auto copy = Duvi::CreateBuffer(static_cast<u32>(bytes.size()), 0, false);
    std::ranges::copy(bytes, copy->GetWritableBytes().begin());
    return copy;
}

}  // namespace

u32 LDeviceLocal::Run(const Duvi::RCPtr<Duvi::LRefCountedObject>& /*param*/) {
    try {
        ReadNotifications();
    } catch (const std::bad_alloc&) {
        // A message too large for the memory left ends the reports, and not the host.
    }
    mNotificationPipe.Close();
    return 0;
}

void LDeviceLocal::ReadNotifications() {
    const Buffer buffer = PipeBuffer::Create(0, kPieceSize, false);
    if (!ReadEarlyNotifications(buffer))
        return;

    while (!mStop) {
        const ReadResult result = ReadNotificationPipe(buffer);
        if (result == ReadResult::kInterrupted)
            continue;
        if (result == ReadResult::kFailed || !HandleMessage(buffer))
            return;
        buffer.GetWritable()->SetSize(0);
    }
}

// Until the connect has succeeded there is no token to judge a handshake by. Yet the pipe has to be
// drained, or a server that is blocked on it would never answer. So messages are kept for later.
// Returns whether to read on.
bool LDeviceLocal::ReadEarlyNotifications(const Buffer& buffer) {
    std::vector<Buffer> messages;
    std::size_t keptSize = 0;
    bool readable = true;
    while (mHoldReports && !mStop) {
        if (!readable || keptSize >= kMaxMessageSize) {
            mWakeReader->Wait(INFINITE);
            mWakeReader->Reset();
            continue;
        }
        const ReadResult result = ReadNotificationPipe(buffer);
        readable = result != ReadResult::kFailed;
        if (result == ReadResult::kDone) {
            messages.push_back(CopyOf(buffer->GetBytes()));
            keptSize += buffer->GetSize() + kKeptOverhead;
            buffer.GetWritable()->SetSize(0);
        }
    }

    const auto handle = [this](const Buffer& message) { return HandleMessage(message); };
    return std::ranges::all_of(messages, handle) && readable;
}

// Goes on from what the buffer holds, which an interrupted read may have left.
LDeviceLocal::ReadResult LDeviceLocal::ReadNotificationPipe(const Buffer& buffer) {
    const ReadResult result = ReadPipe(mNotificationPipe, buffer, buffer->GetSize(),
                                       Deadline(INFINITE), mWakeReader->GetHandle());
    if (result == ReadResult::kInterrupted)
        mWakeReader->Reset();
    return result;
}

// Returns false when the reader must end.
bool LDeviceLocal::HandleMessage(const Buffer& message) {
    for (u32 offset = 0; offset < message->GetSize();) {
        const i32 length = mStop ? E_FAIL : HandleNotification(message, offset);
        if (length < 0)
            return false;
        offset += length;
    }
    return true;
}
