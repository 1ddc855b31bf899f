#include "Vozureru/Common/Network/Callbacker.h"

#include <new>

#include "DuviFramework/ObjectBase/EarlyGlobal.h"
#include "DuviFramework/ObjectBase/Wrapper.h"
#include "DuviFramework/Utilities/Storage/ReuseAllocator.h"

using Duvi::LRefCountedObject;
using Duvi::RCPtr;
using Duvi::Thread;

namespace {

using LError = Duvi::LWrapper<Duvi::Wrapper<NetworkError>, LRefCountedObject>;

// Leaves a slow callback ample room, and a 32-bit host most of its address space.
constexpr u32 kBacklogLimit = 256 * 1024 * 1024;

std::atomic<u32> gWorkerCount = 0;

}  // namespace

/// One call of a registration's callback. Its parameter is the message or the error.
class LNetworkConnection::LCallbacker::LCallBackThreadWorker final : public Duvi::LThreadWorker {
public:
    static void* operator new(std::size_t size) { return sPool.Allocate(size); }
    static void operator delete(void* block) { sPool.Free(block); }

    explicit LCallBackThreadWorker(LCallbacker& callbacker) : mCallbacker(&callbacker) {}

    u32 Run(const RCPtr<LRefCountedObject>& param) override {
        mCallbacker->Call(param);
        return 0;
    }

    Duvi::WideString ToString() const override {
        return Duvi::WideString::Format(
            L"LCallBackThreadWorker #%u for NetworkConnection %u, channel %u", mNumber,
            mCallbacker->mConnection->GetId(), mCallbacker->mChannel);
    }

private:
    static Duvi::ReuseAllocator<LCallBackThreadWorker, 64> sPool;

    const RCPtr<LCallbacker> mCallbacker;
    const u32 mNumber = ++gWorkerCount;
};

DUVI_EARLY_GLOBAL decltype(LNetworkConnection::LCallbacker::LCallBackThreadWorker::sPool)
    LNetworkConnection::LCallbacker::LCallBackThreadWorker::sPool(true);

LNetworkConnection::LCallbacker::LCallbacker(LNetworkConnection& connection, u32 channel,
                                             const Callback& callback)
    : mChannel(channel),
      mConnection(&connection),
      mCallback(callback),
      mPool(Duvi::MakeRC<Duvi::LThreadPool>(1, Thread::kPriorityHighest,
                                            L"NetworkConnectionThreadPool")) {}

LNetworkConnection::LCallbacker::LCallbacker(LNetworkConnection& connection, u32 channel,
                                             const RCPtr<Duvi::LEvent>& event)
    : mChannel(channel), mConnection(&connection), mEvent(event) {}

void LNetworkConnection::LCallbacker::Deliver(const RCPtr<LNetworkConnectionSendBuffer>& message) {
    if (!mPool) {
        mReply = message;
        mEvent->Set();
        return;
    }
    if (mBacklog + message->GetCapacity() > kBacklogLimit)
        throw std::bad_alloc();
    mUndelivered.push_back(message);
    mBacklog += message->GetCapacity();
}

void LNetworkConnection::LCallbacker::PostDeliveries() {
    // Triggered in a row, the first job wakes the thread, which finds the others queued.
    auto next = mUndelivered.begin();
    try {
        for (; next != mUndelivered.end(); ++next)
            Post(*next);
    } catch (...) {
        mUndelivered.erase(mUndelivered.begin(), next);
        throw;
    }
    mUndelivered.clear();
}

void LNetworkConnection::LCallbacker::PostError(NetworkError error, ErrorKind kind) {
    if (!mPool)
        return;
    PostDeliveries();
    const RCPtr<LRefCountedObject> report = Duvi::MakeRC<LError>(error);
    const LRefCountedObject* none = nullptr;
    if (kind == ErrorKind::kSendFailed &&
        !mWaitingSendError.compare_exchange_strong(none, report.Get())) {
        return;
    }
    try {
        Post(report);
    } catch (...) {
        ClearWaitingSendError(report.Get());
        throw;
    }
}

void LNetworkConnection::LCallbacker::Cancel(Removal removal) {
    mCancelled = true;
    if (removal == Removal::kWait)
        mPool->Stop();
}

void LNetworkConnection::LCallbacker::ClearWaitingSendError(const LRefCountedObject* report) {
    mWaitingSendError.compare_exchange_strong(report, nullptr);
}

void LNetworkConnection::LCallbacker::Post(const RCPtr<LRefCountedObject>& item) {
    mPool->Trigger(Duvi::MakeRC<LCallBackThreadWorker>(*this), item, Thread::kPriorityAboveNormal);
}

void LNetworkConnection::LCallbacker::Call(const RCPtr<LRefCountedObject>& item) {
    if (mCancelled)
        return;
    if (const RCPtr<LNetworkConnectionSendBuffer> message{item}) {
        const u32 capacity = message->GetCapacity();
        const MessageHeader& header = message->GetHeader();
        const u32 n = header.IsFragment() ? 1 - header.fragmentCount : header.batchCount;
        mCallback->OnReceive(mConnection, message, mChannel, header.sequence, static_cast<i32>(n));
        mBacklog -= capacity;
    } else if (const RCPtr<LError> error{item}) {
        // Cleared first, so that a send which fails while the callback runs is still reported.
        ClearWaitingSendError(item.Get());
        mCallback->OnError(mConnection, error->GetValue());
    }
}
