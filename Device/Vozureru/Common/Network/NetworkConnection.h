#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>

#include "DuviFramework/Utilities/System/EventGatedThreader.h"
#include "DuviFramework/Utilities/System/ThreadWorkerProxy.h"
#include "Vozureru/Common/Network/FragmentJoiner.h"
#include "Vozureru/Common/Network/NetworkConnectionCallbackInterface.h"
#include "Vozureru/Common/Network/NetworkSocket.h"
#include "Vozureru/Common/Network/ReliableReceiver.h"
#include "Vozureru/Common/Network/ReliableSender.h"

/// One link to a network unit, which carries messages on seven channels over one or two sockets.
/// Any thread may call any operation, and may drop the last reference; callbacks too.
///
/// Each socket has a thread that reads it, from the first registration or request on. A service
/// thread acknowledges and retransmits. None of these ever waits for a callback. A registration
/// holds the connection, which so lives until all are removed.
///
/// Lock order: mRequestLock, then either mCallbackMutex and a delivery pool's lock, or a
/// socket's lock and a ReliableSender's.
class LNetworkConnection : public virtual Duvi::LRefCountedObject {
public:
    using MessageHeader = NetworkMessageHeader;
    using Socket = Duvi::RCPtr<LNetworkSocket>;
    using Callback = Duvi::RCPtr<LNetworkConnectionCallbackInterface>;
    using Payload = Duvi::ConstRCPtr<Duvi::LIBuffer>;

    /// Which sockets carry the channels. With any other number, none does.
    enum Mode : u32 {
        kAllOnB = 0,
        kAllOnA = 1,
        /// A is UDP and carries the reliable channels. B is TCP and carries the rest.
        kUdpAndTcp = 2,
    };

    /// Whether a removal waits for a callback that is running. One that can't know what the
    /// callback is waiting for must not.
    enum class Removal { kWait, kDontWait };

    /// The result of a send on a channel that no socket carries.
    static constexpr i32 kNoSocket = -1;

    /// Connects and greets the unit, which takes up to 7 s. `out` is null after any failure.
    static void Create(Duvi::RCPtr<LNetworkConnection>& out, u32 address, u16 port, u32 mode);

    /// Opens one socket, or leaves `out` null. A TCP socket sends `hello`, or else the probe. A UDP
    /// socket sends the probe, and takes for its peer whichever address and port echoes it.
    static void ConnectSocket(Socket& out, u32 address, u16 port, u32 type, const Payload& hello);

    /// Builds a connection on sockets that are ready. Either may be null.
    static void Construct(Duvi::RCPtr<LNetworkConnection>& out, const Socket& socketA,
                          const Socket& socketB, u32 mode);

    ~LNetworkConnection() override;

    /// True until Close, whatever has become of the peer.
    bool IsConnected() const;

    /// Lets go of the sockets, and reports no error for it. Never waits for a callback.
    void Close();

    /// Stops the service thread, and waits for it unless called there.
    i32 ReleaseInternalReferences() override;

    /// Sends the buffer's bytes as one message; null is empty. Returns a NetworkError or kNoSocket.
    /// A reliable channel refuses an empty message, and goes on trying any other until it is
    /// acknowledged, even after a failure.
    [[nodiscard]] i32 Send(const Payload& data, u32 channel);

    /// Sends, and takes whatever next arrives on `replyChannel` as the reply. Requests run one at a
    /// time. The time-out clears `reply` and gives NETWORK_RECEIVE_TIMEOUT; a failed send leaves it
    /// alone. `event` saves making one for the wait, and may be null.
    [[nodiscard]] i32 Request(const Payload& data, u32 sendChannel,
                              Duvi::RCPtr<Duvi::LIBuffer>& reply, u32 replyChannel, u32 timeoutMs,
                              const Duvi::RCPtr<Duvi::LEvent>& event);

    /// Returns 0, or E_FAIL for a null callback, a closed connection or lack of memory.
    i32 AddCallback(const Callback& callback, u32 channel);

    /// Ends the newest such registration and drops what was queued for it. A callback that removes
    /// itself is never waited for. Returns 0, or E_FAIL when there is no such registration.
    i32 RemoveCallback(const Callback& callback, u32 channel, Removal removal = Removal::kWait);

    /// One pass of the service thread. Returns 0, or E_FAIL when a control message failed.
    virtual i32 ServiceChannels();

    /// Frees the queued messages up to `sequence`, and returns how many; E_INVALIDARG for a channel
    /// that isn't reliable.
    i32 ReleaseAcknowledged(u32 channel, i32 sequence);
    u32 GetUnacknowledgedCount(u32 channel) const;

    /// In milliseconds. Each receive thread adds its fruitless waits, and any read resets it.
    u32 GetIdleTime() const { return mIdleTime; }

    /// Connections are numbered from 1, in the order in which the process makes them.
    u32 GetId() const { return mId; }

    /// Null after Close, and for a channel that nothing carries.
    Socket SocketForChannel(u32 channel) const;

private:
    class LCallbacker;

    enum SocketIndex : u8 { kSocketA = 0, kSocketB = 1 };

    /// A failed read ends its socket's thread, and so comes once. A failed control message comes
    /// again with each service pass until one gets through.
    enum class ErrorKind { kReadFailed, kSendFailed };

    struct ReliableChannel {
        explicit ReliableChannel(u32 channel) : sender(channel) {}

        ReliableSender sender;
        ReliableReceiver receiver;
    };

    /// A socket with the thread that reads it.
    struct SocketSlot {
        SocketSlot(const Socket& socket, Duvi::Thread::Routine routine, void* owner);
        ~SocketSlot();

        Duvi::AtomicRCPtr<LNetworkSocket> socket;
        /// Set by Windows when there is something to read, and by Close.
        Duvi::Event wake{true};
        std::optional<Duvi::Thread> receiveThread;
    };

    LNetworkConnection(const Socket& socketA, const Socket& socketB, u32 mode);

    ReliableChannel* FindReliable(u32 channel) const;
    NetworkError SendControl(u32 controlChannel, const NetworkControl& control);

    void Register(const Duvi::RCPtr<LCallbacker>& callbacker);
    template <class Predicate>
    Duvi::RCPtr<LCallbacker> UnregisterNewest(Predicate matches);
    void Deliver(const Duvi::RCPtr<LNetworkConnectionSendBuffer>& message);
    /// Hands the callbacks what Deliver gave them since the last call.
    void PostDeliveries();
    void ReportError(NetworkError error, ErrorKind kind);

    template <SocketIndex kIndex>
    static u32 __stdcall RunReceiveThread(void* owner) {
        return static_cast<LNetworkConnection*>(owner)->ReceiveLoop(kIndex);
    }

    u32 ReceiveLoop(SocketIndex socketIndex);
    NetworkError ReadUntilClosed(SocketSlot& slot, u32 bufferCount);

    /// Both return whether the service thread has something to do. `whole` is the message in a
    /// buffer of its own already, or null.
    bool HandleMessage(const NetworkMessageView& message, MessagePool& buffers,
                       const Duvi::RCPtr<LNetworkConnectionSendBuffer>& whole = nullptr);
    bool HandleControl(const NetworkMessageView& message);

    const u32 mMode;
    const u32 mId;
    std::atomic<u32> mIdleTime = 0;

    // Both null, unless socket A is UDP.
    std::array<std::unique_ptr<ReliableChannel>, kReliableChannelCount> mReliable;
    // For the other channels. Each number is guarded by the lock of its channel's socket.
    std::array<u32, kChannelCount> mNextSequence{};

    Duvi::LightMutex mRequestLock;

    // Guards the three members below it, and the admission of messages to the reliable channels.
    Duvi::Mutex mCallbackMutex;
    std::vector<Duvi::RCPtr<LCallbacker>> mCallbackers;
    std::array<FragmentJoiner, kAcknowledgeChannel> mJoiners;
    bool mThreadsStarted = false;

    const Duvi::RCPtr<Duvi::LEvent> mServiceGate = Duvi::MakeRC<Duvi::LEvent>();
    Duvi::AtomicRCPtr<Duvi::LThreadWorkerProxy<LNetworkConnection>> mServiceWorker;
    Duvi::RCPtr<Duvi::LEventGatedThreader> mServiceThreader;

    // Last, so that the receive threads have ended before anything that they use is destroyed. They
    // hold no reference to the connection, and so never come to destroy it themselves.
    SocketSlot mSocketA;
    SocketSlot mSocketB;
};
