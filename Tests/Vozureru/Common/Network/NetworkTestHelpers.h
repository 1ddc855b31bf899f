#pragma once

#include <gmock/gmock.h>

#include <ostream>
#include <vector>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "Support/NetworkWire.h"
#include "Support/Threads.h"
#include "Vozureru/Common/Network/NetworkConnectionSendBuffer.h"

namespace Support {

inline constexpr u32 kLoopback = 0x7F000001;
inline constexpr u32 kWaitLimitUs = kWaitLimitMs * 1000;

inline Bytes ToBytes(Duvi::ByteSpan bytes) {
    return {bytes.begin(), bytes.end()};
}

inline Duvi::RCPtr<Duvi::LIBuffer> ToBuffer(const Bytes& bytes) {
    const auto buffer = Duvi::MakeRC<LNetworkConnectionSendBuffer>(0);
    buffer->Append(bytes);
    return buffer;
}

/// Collects what other threads report.
template <class T>
class Inbox {
public:
    void Add(T item) {
        const Duvi::Mutex::ScopedLock lock(&mLock);
        mItems.push_back(std::move(item));
    }

    /// Everything so far, as soon as that is `count` items or the wait's limit has passed.
    std::vector<T> Await(std::size_t count) {
        EXPECT_TRUE(WaitUntil([&] {
            const Duvi::Mutex::ScopedLock lock(&mLock);
            return mItems.size() >= count;
        }));
        return Get();
    }

    std::vector<T> Get() {
        const Duvi::Mutex::ScopedLock lock(&mLock);
        return mItems;
    }

private:
    Duvi::Mutex mLock;
    std::vector<T> mItems;
};

/// Fails the test if its scope lasts as long as a thread's join limit, which is how a thread that
/// waits for itself comes free.
class PromptScope {
public:
    ~PromptScope() { EXPECT_LT(GetTickCount() - mStart, 45'000u); }

private:
    const DWORD mStart = GetTickCount();
};

namespace Wire {

inline void PrintTo(const Message& message, std::ostream* out) {
    *out << "{channel " << message.channel << ", sequence " << message.sequence << ", batch "
         << message.batchCount << ", fragment " << message.fragmentIndex << "/"
         << message.fragmentCount << ", " << message.payload.size() << " bytes "
         << testing::PrintToString(message.payload) << "}";
}

}  // namespace Wire
}  // namespace Support
