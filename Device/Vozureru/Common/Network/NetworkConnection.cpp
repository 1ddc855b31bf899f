/*
 * Builds, closes and takes down a connection over up to two sockets, each with a receive thread,
 * and picks the socket for a channel. Construct adds a service thread whose worker refers back to
 * the connection, a cycle that ReleaseInternalReferences breaks.
 */
#include "Vozureru/Common/Network/NetworkConnection.h"

#include "Vozureru/Common/Network/Callbacker.h"

using Duvi::RCPtr;
using Duvi::Thread;

namespace {

constexpr u32 kServiceIntervalMs = 500;

// Ids begin at 1, so the 0 that LDeviceNetwork starts with matches no connection until the count
// wraps.
std::atomic<u32> gConnectionCount = 0;

}  // namespace

LNetworkConnection::SocketSlot::SocketSlot(const Socket& socket, Thread::Routine routine,
                                           void* owner)
    : socket(socket) {
    if (socket)
        receiveThread.emplace(routine, owner).SetPriority(Thread::kPriorityTimeCritical);
}

LNetworkConnection::SocketSlot::~SocketSlot() {
    if (receiveThread)
        receiveThread->Cancel();
}

void LNetworkConnection::Construct(RCPtr<LNetworkConnection>& out, const Socket& socketA,
                                   const Socket& socketB, u32 mode) {
    RCPtr<LNetworkConnection> connection(new LNetworkConnection(socketA, socketB, mode));
    const auto worker = Duvi::MakeRC<Duvi::LThreadWorkerProxy<LNetworkConnection>>(
        connection, [](LNetworkConnection& target, const auto&) { target.ServiceChannels(); });
    connection->mServiceThreader = Duvi::MakeRC<Duvi::LEventGatedThreader>(
        connection->mServiceGate, worker, Thread::kPriorityTimeCritical, kServiceIntervalMs);
    connection->mServiceWorker = worker;
    // Stands for the worker's reference to the connection, and is given back in
    // ReleaseInternalReferences.
    connection->AddInternalReference();
    out = std::move(connection);
}

LNetworkConnection::LNetworkConnection(const Socket& socketA, const Socket& socketB, u32 mode)
    : mMode(mode),
      mId(++gConnectionCount),
      mSocketA(socketA, RunReceiveThread<kSocketA>, this),
      mSocketB(socketB, RunReceiveThread<kSocketB>, this) {
    // With TCP on socket A, which is reliable by itself, the array stays empty and FindReliable
    // returns null for every channel.
    if (socketA && socketA->GetType() == LNetworkSocket::kUdp) {
        for (u32 channel = 0; channel < kReliableChannelCount; ++channel)
            mReliable[channel] = std::make_unique<ReliableChannel>(channel);
    }
}

LNetworkConnection::~LNetworkConnection() {
    Close();
}

bool LNetworkConnection::IsConnected() const {
    // Socket B counts only in kAllOnB. In kUdpAndTcp the connection stands or falls with A.
    return mSocketA.socket || (mMode == kAllOnB && mSocketB.socket);
}

void LNetworkConnection::Close() {
    const Duvi::Mutex::ScopedLock lock(&mCallbackMutex);
    for (SocketSlot* slot : {&mSocketA, &mSocketB}) {
        // Take empties the slot, so a repeated Close finds nothing and sets no event again.
        if (slot->socket.Take())
            slot->wake.Set();
    }
}

i32 LNetworkConnection::ReleaseInternalReferences() {
    // Only the first call gets the worker, so the service is stopped and the internal reference
    // given back just once.
    if (const auto worker = mServiceWorker.Take()) {
        mServiceThreader->Stop();
        RemoveInternalReference();
        worker->ReleaseTarget();
    }
    return LRefCountedObject::ReleaseInternalReferences();
}

LNetworkConnection::Socket LNetworkConnection::SocketForChannel(u32 channel) const {
    if (channel >= kChannelCount || mMode > kUdpAndTcp)
        return nullptr;
    // In kUdpAndTcp the channels below kReliableChannelCount use A and the rest use B. The result
    // is null once the slot has been closed.
    const bool onA = mMode == kAllOnA || (mMode == kUdpAndTcp && channel < kReliableChannelCount);
    return onA ? mSocketA.socket : mSocketB.socket;
}

LNetworkConnection::ReliableChannel* LNetworkConnection::FindReliable(u32 channel) const {
    return channel < mReliable.size() ? mReliable[channel].get() : nullptr;
}
