#pragma once

#include <atomic>
#include <vector>

#include "DuviFramework/Utilities/System/ThreadPool.h"
#include "Vozureru/Common/Network/NetworkConnection.h"

/// One registration for a channel: a callback with a thread to call it on, or a request that waits
/// for its reply. The connection hands it messages and errors under its callback mutex.
///
/// Each job holds its registration. So one that is removed without waiting lives until its last job
/// is over, and then takes its thread with it.
class LNetworkConnection::LCallbacker : public virtual Duvi::LRefCountedObject {
public:
    class LCallBackThreadWorker;

    LCallbacker(LNetworkConnection& connection, u32 channel, const Callback& callback);
    LCallbacker(LNetworkConnection& connection, u32 channel,
                const Duvi::RCPtr<Duvi::LEvent>& event);

    u32 GetChannel() const { return mChannel; }

    /// Null for a request.
    const Callback& GetCallback() const { return mCallback; }

    /// The latest message for a request. To be read once it is unregistered.
    const Duvi::RCPtr<Duvi::LIBuffer>& GetReply() const { return mReply; }

    /// A request has its reply at once, so it may see its reply before the messages that came
    /// earlier in the same read are queued for the callbacks. A callback's message waits for
    /// PostDeliveries, so that the messages of one read wake its thread once, not once each. Throws
    /// std::bad_alloc when the callback is 256 MiB behind, so that a peer's flood ends the link
    /// before it has used up the host's memory.
    void Deliver(const Duvi::RCPtr<LNetworkConnectionSendBuffer>& message);

    /// Hands the callback the messages that Deliver kept, in their order. Those that it couldn't
    /// hand over for lack of memory stay for the next call.
    void PostDeliveries();

    /// A request isn't told, and runs into its time-out. While the report of a failed send waits
    /// for the callback, further ones are dropped, so a link that fails at every service pass
    /// queues no more. A failed read is always reported. Either comes after the messages that
    /// Deliver kept.
    void PostError(NetworkError error, ErrorKind kind);

    /// Jobs that haven't begun will call nobody.
    void Cancel(Removal removal);

private:
    void Post(const Duvi::RCPtr<Duvi::LRefCountedObject>& item);
    void Call(const Duvi::RCPtr<Duvi::LRefCountedObject>& item);
    /// Only when `report` is the one that waits.
    void ClearWaitingSendError(const Duvi::LRefCountedObject* report);

    const u32 mChannel;
    const Duvi::RCPtr<LNetworkConnection> mConnection;
    const Callback mCallback;
    const Duvi::RCPtr<Duvi::LEvent> mEvent;
    Duvi::RCPtr<Duvi::LIBuffer> mReply;
    // Guarded, as are all the calls above, by the connection's callback mutex.
    std::vector<Duvi::RCPtr<LNetworkConnectionSendBuffer>> mUndelivered;
    std::atomic<bool> mCancelled = false;
    // The bytes held by messages that the callback hasn't finished with.
    std::atomic<u32> mBacklog = 0;
    // The report of a failed send, from its posting until the callback begins to hear of it.
    std::atomic<const Duvi::LRefCountedObject*> mWaitingSendError = nullptr;
    const Duvi::RCPtr<Duvi::LThreadPool> mPool;
};
