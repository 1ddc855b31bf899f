#pragma once

#include <atomic>

#include "Vozureru/Common/DeviceBase.h"
#include "Vozureru/Common/Network/NetworkConnection.h"

/// A unit that is reached over the local network, at its record's address and port.
///
/// **Callers must not let two requests to one device overlap**, not even the callback's with
/// another thread's: all are built in one buffer. Connect counts as a request. Everything
/// else is safe from any thread and from the callback, and so is dropping the last reference, which
/// disconnects.
///
/// A send, request or probe that fails disconnects the device. It doesn't wait for a running
/// report, since its caller may hold a lock that the callback wants.
///
/// Lock order: mReceiveLock, mConnectLock, the connection's locks. Nobody waits for a delivery
/// thread while holding any of them.
class LDeviceNetwork : public LDeviceBase, public LNetworkConnectionCallbackInterface {
public:
    explicit LDeviceNetwork(const Duvi::DeviceIdentifier& record);

    /// A link that has been silent for too long is proved by a TCP connect, or now and then by a
    /// ping. Either may take seconds.
    bool IsConnected(bool verify, u32 maxAgeMs) override;

    /// Returns 1 when the unit says that it isn't ready. A unit that doesn't answer is disconnected
    /// again; one whose answer is unusable stays connected, although the connect has failed. No
    /// report begins before the connect is over, and none is lost by that.
    i32 Connect(DeviceNotificationCallback callback, void* context) override;

    /// No report begins afterwards. Outside a callback it also waits for one that is running.
    i32 Disconnect() override;

    i32 SendRequest(i32 code, const Duvi::IVariant& body) override;
    i32 GetParamRanges(const ParamRanges& request, ParamValues& ranges) override;
    i32 GetParamValues(const ParamDescriptors& descriptors, ParamValues& values) override;
    i32 GetParamValue(const ParamKey& key, Duvi::IVariant& value) override;
    i32 SetParamValue(const ParamKey& key, const Duvi::IVariant& value) override;

    /// Also true for the same address and port. A record that is only a placeholder for whatever
    /// lives there is then replaced by `id`.
    bool MatchesIdentifier(const Duvi::DeviceIdentifier& id) override;

    /// True once a connect or RefreshIdentifier has succeeded.
    bool IsReady() const override { return mReady; }

    /// Both return 0, -3 without a connection, or -1 after a failure.
    virtual i32 SendFrame(const Buffer& frame);
    virtual i32 SendFrameAndWait(const Buffer& frame, Duvi::RCPtr<Duvi::LIBuffer>& reply);

    /// Asks the unit who it is, over a connection of its own if need be, and takes over its name.
    /// Returns 1 when a ready device has learnt nothing new, and else 0; or E_FAIL when there is no
    /// usable answer, or another unit gives it.
    i32 RefreshIdentifier(Duvi::DeviceIdentifier& out);

    /// Since anything was last sent or received.
    u32 GetMillisecondsSinceContact() const;

    /// Whether the record's address and port take a TCP connection within 2 s.
    static bool ProbeTCP(const Duvi::DeviceIdentifier& record);

    void OnReceive(const Duvi::RCPtr<LNetworkConnection>& connection,
                   const Duvi::RCPtr<Duvi::LIBuffer>& payload, u32 channel, u32 sequence,
                   i32 n) override;

    /// Closes the connection, which the next probe then finds.
    void OnError(const Duvi::RCPtr<LNetworkConnection>& connection, NetworkError error) override;

    i32 ReleaseInternalReferences() override;

private:
    using Connection = Duvi::RCPtr<LNetworkConnection>;
    using Removal = LNetworkConnection::Removal;

    static constexpr u32 kReplyLimitMs = 2500;

    Connection CreateConnection(LNetworkConnection::Mode mode) const;
    i32 ReadConnectionParameters();

    /// The connection, once a connect in progress is over.
    Connection AwaitConnection();

    /// Does nothing unless `connection` is still the device's own.
    void DropConnection(const Connection& connection, Removal removal);

    bool Probe(LNetworkConnection& connection);
    i32 RequestSet(i32 code, const Duvi::IVariant& request, ParamValues& out);

    /// Sends a request and awaits its reply. Clears `out` when that fails.
    i32 Exchange(i32 code, const Duvi::IVariant& body, Duvi::RCPtr<Duvi::LIBuffer>& reply,
                 Duvi::IVariant& out);

    /// The unit's answer, or null.
    Duvi::RCPtr<Duvi::LIBuffer> QueryIdentity();

    void DecodeBatch(const Connection& connection, const Buffer& payload, u32 sequence, i32 n);

    const Duvi::RCPtr<LNetworkConnectionSendBuffer> mSendBuffer;
    const Duvi::RCPtr<Duvi::LEvent> mReplyEvent = Duvi::MakeRC<Duvi::LEvent>();
    std::atomic<u32> mLastReceiveTime = 0;
    std::atomic<u32> mLastSendTime = 0;
    std::atomic<bool> mReady = false;

    // Held for a whole connect, and for every change of the connection.
    Duvi::Mutex mConnectLock;
    Duvi::AtomicRCPtr<LNetworkConnection> mConnection;

    // Held while notifications are decoded and reported. Guards the two members below it.
    Duvi::Mutex mReceiveLock;
    u32 mLastSequence = kNoSequence;
    u32 mLastSequenceConnectionId = 0;
};
