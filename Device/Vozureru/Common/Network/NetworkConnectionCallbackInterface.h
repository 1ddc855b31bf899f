#pragma once

#include "DuviFramework/Utilities/Storage/CountedBuffer.h"
#include "Vozureru/Common/Network/NetworkError.h"

class LNetworkConnection;

/// Hears what a connection receives. Each registration has a thread of its own, on which its calls
/// come one after another and in order. They may use the connection freely, and must not throw.
class LNetworkConnectionCallbackInterface : public virtual Duvi::LRefCountedObject {
public:
    /// The payload may be kept, but not changed. `sequence` is the newest number that it holds. `n`
    /// counts the older messages that follow the first in a batch; for a message that was joined
    /// from k fragments it is 1 - k.
    virtual void OnReceive(const Duvi::RCPtr<LNetworkConnection>& connection,
                           const Duvi::RCPtr<Duvi::LIBuffer>& payload, u32 channel, u32 sequence,
                           i32 n) = 0;

    /// A read has failed or a callback has fallen too far behind, and nothing more will come from
    /// that socket; or an acknowledgement or resend request couldn't be sent. Each socket's end is
    /// reported. Of the failed sends, one report at most waits for the callback: those that come
    /// meanwhile are dropped.
    virtual void OnError(const Duvi::RCPtr<LNetworkConnection>& connection, NetworkError error) = 0;
};
