/*
 * Plays the network and the clock for an event loop, which may run on another thread than the
 * test. One mutex guards the queue, clock, flags and history. A long Poll sleeps on mChanged until
 * a test call brings work, while WaitUntilIdle sleeps on the same condition until the loop is back
 * in such a Poll. As both may be waiting at once, changes are announced with notify_all.
 */
#include "Support/Discovery/FakePlatform.h"

#include <gtest/gtest.h>

#include "Support/Threads.h"

namespace Support {

using namespace MulticastDNS;

void FakePlatform::Deliver(Bytes packet, InterfaceId interfaceId, u16 sourcePort) {
    const std::lock_guard lock(mMutex);
    mQueue.push_back({std::move(packet), interfaceId, sourcePort});
    mChanged.notify_all();
}

void FakePlatform::Advance(Time ticks) {
    const std::lock_guard lock(mMutex);
    mNow += ticks;
    mWoken = true;
    mChanged.notify_all();
}

// The flag is never cleared, so later polls fail too, and WaitUntilIdle can no longer succeed.
void FakePlatform::FailPolls() {
    const std::lock_guard lock(mMutex);
    mPollsFail = true;
    mChanged.notify_all();
}

void FakePlatform::WaitUntilIdle() {
    std::unique_lock lock(mMutex);
    // mPolling alone isn't enough: just after Deliver it is still true, until the polling thread
    // gets the mutex back. Running out of time fails the test but still returns.
    EXPECT_TRUE(mChanged.wait_for(lock, std::chrono::milliseconds(kWaitLimitMs),
                                  [this] { return mPolling && !HasWork(); }));
}

FakePlatform::History FakePlatform::GetHistory() {
    const std::lock_guard lock(mMutex);
    return mHistory;
}

Status FakePlatform::Open() {
    const std::lock_guard lock(mMutex);
    ++mHistory.opens;
    return openResult;
}

void FakePlatform::Close() {
    const std::lock_guard lock(mMutex);
    // Closing while another thread waits in Poll fails the test.
    EXPECT_FALSE(mPolling);
    ++mHistory.closes;
}

std::vector<NetworkInterface> FakePlatform::JoinInterfaces() {
    const std::lock_guard lock(mMutex);
    ++mHistory.joins;
    return interfaces;
}

void FakePlatform::Send(InterfaceId interfaceId, Duvi::ByteSpan packet) {
    const std::lock_guard lock(mMutex);
    mHistory.sent.push_back({mNow, interfaceId, Bytes(packet.begin(), packet.end())});
}

Status FakePlatform::Poll(u32 timeoutMs, std::optional<Datagram>& received) {
    std::unique_lock lock(mMutex);
    mHistory.pollTimes.push_back(timeoutMs);
    // A timeout of 0 leaves the clock alone and 1 moves it by one tick; neither waits.
    if (timeoutMs <= 1) {
        mNow += timeoutMs;
    } else if (!HasWork()) {
        mPolling = true;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return HasWork(); });
        mPolling = false;
    }
    // Cleared only here, so a wake that comes between two polls still ends the next one.
    mWoken = false;
    if (!mQueue.empty()) {
        const Queued& next = mQueue.front();
        // The packet is copied out before pop_front destroys `next`. One datagram goes out per
        // poll; those left keep HasWork true, so the next poll doesn't wait.
        received = {mReceived.Assign(next.packet), next.sourcePort, next.interfaceId};
        mQueue.pop_front();
    }
    return mPollsFail ? kNetworkError : kNoError;
}

void FakePlatform::Wake() {
    // No time passes, but Advance also sets mWoken, which ends a waiting poll.
    Advance(0);
}

Time FakePlatform::GetTime() {
    const std::lock_guard lock(mMutex);
    return mNow;
}

void FakePlatform::Log(std::string_view line) {
    const std::lock_guard lock(mMutex);
    mHistory.log.emplace_back(line);
}

}  // namespace Support
