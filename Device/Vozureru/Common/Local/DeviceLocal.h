#pragma once

#include <atomic>
#include <optional>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "DuviFramework/Utilities/System/Event.h"
#include "DuviFramework/Utilities/System/RegistryKey.h"
#include "DuviFramework/Utilities/System/RetriggerableThreader.h"
#include "Vozureru/Common/DeviceBase.h"
#include "Vozureru/Common/Local/MessagePipe.h"

/// A unit attached to this computer, reached through two pipes of the companion server.
///
/// Requests run on the caller's thread and take turns on the request pipe. Each connection has one
/// reader thread, which drains the notification pipe and calls the host with no lock held. The
/// reader holds a reference, so a connected device lives until it is disconnected.
///
/// Locks: mConnectLock, then mReaderLock. mPipeLock, then mReaderLock. None is held while waiting
/// for a report to end, except by a connect, which gives up.
class LDeviceLocal final : public LDeviceBase, private Duvi::LThreadWorker {
public:
    /// How long the server has to take a request and answer it.
    static constexpr u32 kRequestLimitMs = 10'000;

    /// A longer frame or message from the server is a failed read.
    static constexpr u32 kMaxMessageSize = 16 << 20;

    /// Takes the identifier's value, vendor name and product name. Every scan makes its devices
    /// anew, so threads, handles and buffer space wait for a connect.
    explicit LDeviceLocal(const Duvi::DeviceIdentifier& identifier);

    [[nodiscard]] static Duvi::RCPtr<LDeviceLocal> Create(const Duvi::DeviceIdentifier& identifier);

    bool IsConnected(bool verify, u32 maxAgeMs) override;

    /// Returns E_FAIL when already connected. A connect that fails reports nothing.
    i32 Connect(DeviceNotificationCallback callback, void* context) override;

    /// Doesn't wait for a connect in progress, which counts as coming later.
    i32 Disconnect() override;
    void BeginDisconnect() override;
    bool TryFinishDisconnect() override;

    i32 SendRequest(i32 code, const Duvi::IVariant& body) override;
    i32 GetParamRanges(const ParamRanges& request, ParamValues& ranges) override;
    i32 GetParamValues(const ParamDescriptors& descriptors, ParamValues& values) override;
    i32 GetParamValue(const ParamKey& key, Duvi::IVariant& value) override;
    i32 SetParamValue(const ParamKey& key, const Duvi::IVariant& value) override;

    /// The key that names the device to the server, and its pipes.
    Duvi::WideString GetDeviceID() const;

    /// The file that the driver names, else the one beside this module. Empty when that path would
    /// be too long.
    static Duvi::WideString GetServerPath();

    /// These two serve the scan, and are for one thread at a time.
    void ReadInstanceValues(const Duvi::ConstRCPtr<Duvi::LRegistryKey>& instanceKey);
    bool SortsBefore(const LDeviceLocal& other) const;

private:
    /// While disconnected, the request pipe and its buffer belong to the holder of mConnectLock;
    /// otherwise to the holder of mPipeLock.
    enum class State { kDisconnected, kConnected, kDisconnecting };
    enum class ReadResult { kDone, kFailed, kInterrupted };
    enum class ExchangeResult { kReplied, kNotSent, kNoReply };

    /// The longest message sent, and the usual size of both buffers.
    static constexpr u32 kPieceSize = 4096;
    using PipeBuffer = Duvi::LBufferT<kPieceSize, kPieceSize>;

    // Connecting.
    bool WaitForPreviousReader();
    i32 OpenPipes();
    bool StartReader();
    i32 ReadSystemParams();
    std::optional<Duvi::VariantFast> ReadSystemParam(i32 id);
    void CloseConnection();
    void AbandonConnect();

    // Requests.
    i32 GetSet(i32 code, const Duvi::IVariant& request, ParamValues& reply);
    ExchangeResult Exchange(i32 code, const Duvi::IVariant& body);
    i32 WritePipe(const Buffer& buffer, const Deadline& deadline);
    ReadResult ReadPipe(MessagePipe& pipe, const Buffer& buffer, u32 offset,
                        const Deadline& deadline, HANDLE interrupt);

    // The reader.
    u32 Run(const Duvi::RCPtr<Duvi::LRefCountedObject>& param) override;
    void ReadNotifications();
    bool ReadEarlyNotifications(const Buffer& buffer);
    ReadResult ReadNotificationPipe(const Buffer& buffer);
    bool HandleMessage(const Buffer& message);

    Duvi::Mutex mConnectLock;
    std::atomic<State> mState = State::kDisconnected;

    Duvi::Mutex mPipeLock;
    MessagePipe mRequestPipe;
    const Buffer mMessageBuffer;
    /// Set while a frame is partly written or a reply is owed. A request that ends so leaves it
    /// set, and no later one can then mistake that reply for its own.
    bool mOutOfStep = false;

    /// Guards mThreader and the changes of mStop.
    Duvi::Mutex mReaderLock;
    /// The reader's alone while mThreader exists.
    MessagePipe mNotificationPipe;
    /// Set from the reader's start until the connect has succeeded.
    std::atomic<bool> mHoldReports = false;
    /// Makes the reader look at mStop and mHoldReports again.
    std::optional<Duvi::Event> mWakeReader;
    std::optional<Duvi::RetriggerableThreader> mThreader;
};
