#pragma once

#include "Vozureru/Common/Network/NetworkConnectionSendBuffer.h"

/// Puts one channel's fragments together again. For one thread at a time.
class FragmentJoiner {
public:
    /// Returns the message that `fragment` completes, which has the last fragment's header, or
    /// null. A first fragment replaces the open message, and any other that doesn't continue it is
    /// ignored. A message that outgrows kMaxNetworkMessageSize is dropped.
    [[nodiscard]] Duvi::RCPtr<LNetworkConnectionSendBuffer> Add(const NetworkMessageView& fragment);

private:
    bool IsContinuedBy(const NetworkMessageHeader& header) const;

    Duvi::RCPtr<LNetworkConnectionSendBuffer> mOpen;
};
