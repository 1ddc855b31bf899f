#pragma once

#include <atomic>
#include <functional>

#include "Vozureru/Common/Network/NetworkError.h"
#include "Vozureru/Common/Network/NetworkMessage.h"

/// The receiving half of a reliable channel. It lets messages through in order, and remembers what
/// the peer has to be told. One thread at a time may call Admit, and beside it one Service.
class ReliableReceiver {
public:
    /// Sends one control message about this channel.
    using SendControl = std::function<NetworkError(u32 controlChannel, u32 sequence)>;

    explicit ReliableReceiver(u32 firstSequence = 0) : mLastReceived(firstSequence - 1) {}

    /// False for a message that came before, and for one that leaves a gap: that one will come
    /// again. A batch passes when it holds anything new.
    [[nodiscard]] bool Admit(const NetworkMessageHeader& header);

    /// Acknowledges, and asks once for each gap. What fails to be sent stays due.
    [[nodiscard]] NetworkError Service(const SendControl& send);

private:
    std::atomic<u32> mLastReceived;
    std::atomic<bool> mAcknowledgementDue = false;
    // A unit starts from 0 as the last request that it served, so the loss of the very first
    // message is left to its timer.
    std::atomic<u32> mMissing = 0;
    std::atomic<u32> mLastResendRequested = 0;
};
