#include <algorithm>
#include <new>
#include <ranges>

#include "Vozureru/Common/Network/Callbacker.h"
#include "Vozureru/Common/Network/NetworkConnection.h"

using Duvi::Mutex;
using Duvi::RCPtr;

void LNetworkConnection::Register(const RCPtr<LCallbacker>& callbacker) {
    const Mutex::ScopedLock lock(&mCallbackMutex);
    mCallbackers.push_back(callbacker);
    if (std::exchange(mThreadsStarted, true))
        return;
    for (SocketSlot* slot : {&mSocketB, &mSocketA}) {
        if (slot->receiveThread)
            slot->receiveThread->Start();
    }
}

template <class Predicate>
RCPtr<LNetworkConnection::LCallbacker> LNetworkConnection::UnregisterNewest(Predicate matches) {
    const Mutex::ScopedLock lock(&mCallbackMutex);
    const auto found = std::find_if(mCallbackers.rbegin(), mCallbackers.rend(), matches);
    if (found == mCallbackers.rend())
        return nullptr;
    RCPtr<LCallbacker> callbacker = *found;
    mCallbackers.erase(std::next(found).base());
    return callbacker;
}

i32 LNetworkConnection::AddCallback(const Callback& callback, u32 channel) {
    if (!callback || !IsConnected())
        return E_FAIL;
    try {
        Register(Duvi::MakeRC<LCallbacker>(*this, channel, callback));
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    return 0;
}

i32 LNetworkConnection::RemoveCallback(const Callback& callback, u32 channel, Removal removal) {
    const RCPtr<LCallbacker> callbacker = UnregisterNewest([&](const RCPtr<LCallbacker>& each) {
        return callback && each->GetCallback() == callback && each->GetChannel() == channel;
    });
    if (!callbacker)
        return E_FAIL;
    callbacker->Cancel(removal);
    return 0;
}

i32 LNetworkConnection::Request(const Payload& data, u32 sendChannel, RCPtr<Duvi::LIBuffer>& reply,
                                u32 replyChannel, u32 timeoutMs, const RCPtr<Duvi::LEvent>& event) {
    const Duvi::LightMutex::ScopedLock lock(&mRequestLock);
    RCPtr<Duvi::LEvent> replied;
    RCPtr<LCallbacker> waiter;
    try {
        replied = event ? event : Duvi::MakeRC<Duvi::LEvent>();
        waiter = Duvi::MakeRC<LCallbacker>(*this, replyChannel, replied);
        Register(waiter);
    } catch (const std::bad_alloc&) {
        reply = nullptr;
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    }

    replied->Reset();
    const i32 sendResult = Send(data, sendChannel);
    const bool answered = sendResult == 0 && replied->Wait(timeoutMs) == WAIT_OBJECT_0;

    // Only from here on does no receive thread touch the reply.
    UnregisterNewest([&](const RCPtr<LCallbacker>& each) { return each == waiter; });
    if (sendResult != 0)
        return sendResult;
    reply = answered ? waiter->GetReply() : nullptr;
    return answered ? NETWORK_NO_ERROR : NETWORK_RECEIVE_TIMEOUT;
}

void LNetworkConnection::Deliver(const RCPtr<LNetworkConnectionSendBuffer>& message) {
    const Mutex::ScopedLock lock(&mCallbackMutex);
    for (const RCPtr<LCallbacker>& callbacker : std::views::reverse(mCallbackers)) {
        if (callbacker->GetChannel() == message->GetHeader().channel)
            callbacker->Deliver(message);
    }
}

void LNetworkConnection::PostDeliveries() {
    const Mutex::ScopedLock lock(&mCallbackMutex);
    for (const RCPtr<LCallbacker>& callbacker : std::views::reverse(mCallbackers))
        callbacker->PostDeliveries();
}

void LNetworkConnection::ReportError(NetworkError error, ErrorKind kind) {
    const Mutex::ScopedLock lock(&mCallbackMutex);
    try {
        for (const RCPtr<LCallbacker>& callbacker : std::views::reverse(mCallbackers))
            callbacker->PostError(error, kind);
    } catch (const std::bad_alloc&) {
        // Nobody can be told, and on these threads an exception would end the host.
    }
}
