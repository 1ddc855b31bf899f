#include "Vozureru/Common/Network/ReliableReceiver.h"

bool ReliableReceiver::Admit(const NetworkMessageHeader& header) {
    const u32 expected = mLastReceived + 1;
    const bool isNew = SequenceDistance(header.sequence, expected) >= 0;
    if (isNew && SequenceDistance(header.sequence - header.batchCount, expected) > 0) {
        mMissing = expected;
        return false;
    }
    if (isNew)
        mLastReceived = header.sequence;
    // A repeat is acknowledged too, or the peer would go on repeating it.
    mAcknowledgementDue = true;
    return isNew;
}

NetworkError ReliableReceiver::Service(const SendControl& send) {
    if (mAcknowledgementDue.exchange(false)) {
        if (const NetworkError error = send(kAcknowledgeChannel, mLastReceived)) {
            mAcknowledgementDue = true;
            return error;
        }
    }
    if (const u32 missing = mMissing; missing != mLastResendRequested) {
        if (const NetworkError error = send(kResendChannel, missing))
            return error;
        mLastResendRequested = missing;
    }
    return NETWORK_NO_ERROR;
}
