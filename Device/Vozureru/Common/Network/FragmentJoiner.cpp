/*
 * Rebuilds a message by appending payloads to mOpen, whose header is that of the last fragment
 * taken and so tells which one must follow.
 */
#include "Vozureru/Common/Network/FragmentJoiner.h"

Duvi::RCPtr<LNetworkConnectionSendBuffer> FragmentJoiner::Add(const NetworkMessageView& fragment) {
    const NetworkMessageHeader& header = fragment.header;
    if (header.fragmentIndex == 0)
        mOpen = Duvi::MakeRC<LNetworkConnectionSendBuffer>(0);
    else if (!IsContinuedBy(header))
        return nullptr;

    // Each append has passed this check, so mOpen never exceeds the limit and the subtraction
    // can't wrap.
    if (fragment.payload.size() > kMaxNetworkMessageSize - mOpen->GetSize()) {
        mOpen = nullptr;
        return nullptr;
    }
    mOpen->Append(fragment.payload);
    mOpen->GetHeader() = header;
    return header.fragmentIndex == header.fragmentCount - 1 ? mOpen.Take() : nullptr;
}

bool FragmentJoiner::IsContinuedBy(const NetworkMessageHeader& header) const {
    // After index 1 of 3, only index 2 of 3 fits. A repeated 1 is ignored, and the message stays
    // open.
    return mOpen && header.fragmentCount == mOpen->GetHeader().fragmentCount &&
           header.fragmentIndex == mOpen->GetHeader().fragmentIndex + 1;
}
