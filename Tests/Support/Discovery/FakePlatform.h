#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Support/GuardedBuffer.h"
#include "Support/Hex.h"
#include "Vozureru/MulticastDNS/Platform.h"

namespace Support {

/// A network without sockets and a clock that moves only when told, for any thread to use.
///
/// A poll of 1 ms passes at once. A longer one never times out, so an event loop that isn't woken
/// hangs its test.
class FakePlatform : public MulticastDNS::Platform {
public:
    static constexpr MulticastDNS::InterfaceId kFirstLink = 7;
    static constexpr MulticastDNS::InterfaceId kSecondLink = 9;

    struct Sent {
        MulticastDNS::Time time;
        MulticastDNS::InterfaceId interfaceId;
        Bytes packet;
    };

    /// What the responder has done so far.
    struct History {
        int opens = 0;
        int joins = 0;
        int closes = 0;
        std::vector<u32> pollTimes;
        std::vector<Sent> sent;
        std::vector<std::string> log;
    };

    /// Queues a datagram. It will be handed over ending at a no-access page.
    void Deliver(Bytes packet, MulticastDNS::InterfaceId interfaceId = kFirstLink,
                 u16 sourcePort = MulticastDNS::kPort);

    void Advance(MulticastDNS::Time ticks);
    void FailPolls();

    /// Returns once an event loop has handled all there is and waits in its poll.
    void WaitUntilIdle();

    History GetHistory();

    MulticastDNS::Status Open() override;
    void Close() override;
    std::vector<MulticastDNS::NetworkInterface> JoinInterfaces() override;
    void Send(MulticastDNS::InterfaceId interfaceId, Duvi::ByteSpan packet) override;
    MulticastDNS::Status Poll(u32 timeoutMs,
                              std::optional<MulticastDNS::Datagram>& received) override;
    void Wake() override;
    MulticastDNS::Time GetTime() override;
    void Log(std::string_view line) override;

    /// To be set before the responder asks.
    MulticastDNS::Status openResult = MulticastDNS::kNoError;
    std::vector<MulticastDNS::NetworkInterface> interfaces = {{kFirstLink, true},
                                                              {kSecondLink, false}};

private:
    struct Queued {
        Bytes packet;
        MulticastDNS::InterfaceId interfaceId;
        u16 sourcePort;
    };

    bool HasWork() const { return mWoken || mPollsFail || !mQueue.empty(); }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Queued> mQueue;
    GuardedBuffer mReceived{0};
    History mHistory;
    MulticastDNS::Time mNow = 0;
    bool mWoken = false;
    bool mPolling = false;
    bool mPollsFail = false;
};

}  // namespace Support
