#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <thread>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "Support/NetworkWire.h"
#include "Support/PlainSocket.h"

namespace Support {

/// A unit on the loopback, with a thread and a transport of its own. It takes any number of clients
/// in any mode, answers pings, and hands requests to the test.
class NetworkUnit {
public:
    /// What becomes of datagrams, in percent and in both directions.
    struct Faults {
        Duvi::u32 lost = 0;
        Duvi::u32 repeated = 0;
        Duvi::u32 reordered = 0;
        Duvi::u32 seed = 1;
    };

    /// Gets each frame of channel 1 once and in order, and each message of channels 3 and 4. What
    /// it returns goes back on the same channel, unless that is empty. It runs on the unit's thread
    /// and may call Send.
    using Handler = std::function<Bytes(Duvi::u32 channel, const Bytes& payload)>;

    explicit NetworkUnit(Handler handler);
    ~NetworkUnit();

    Duvi::u16 GetPort() const { return mPort; }

    /// These concern the newest client that has a UDP socket. Payloads sent together leave as one
    /// batch.
    void SetFaults(const Faults& faults);
    void Send(Duvi::u32 channel, const Bytes& payload) { SendTogether(channel, {payload}); }
    void SendTogether(Duvi::u32 channel, const std::vector<Bytes>& payloads);

    /// Whether the clients have acknowledged everything.
    bool IsDrained();

    /// Closes every socket without a word, as at a loss of power.
    void Vanish();
    void StopListening();

    int GetClientCount();
    int GetAcceptedCount() const { return mAcceptedCount; }
    int GetPingCount() const { return mPingCount; }

private:
    class Client;

    void Run();
    fd_set GetSockets();
    void Serve(fd_set& readable);
    Client& GetNewestClient();

    const Handler mHandler;
    // A std::mutex that threads have met on never gives its handle back, and would look like a
    // leak.
    Duvi::Mutex mLock;
    PlainSocket mListener = PlainSocket::Listener();
    const Duvi::u16 mPort = mListener.GetPort();
    std::list<Client> mClients;
    std::atomic<int> mAcceptedCount = 0;
    std::atomic<int> mPingCount = 0;
    std::atomic<bool> mListening = true;
    std::atomic<bool> mStop = false;
    std::thread mThread;
};

}  // namespace Support
