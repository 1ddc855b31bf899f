#pragma once

#include <atomic>

#include "DuviFramework/Utilities/Storage/CountedBuffer.h"
#include "DuviFramework/Utilities/Storage/ParamSets.h"
#include "DuviFramework/Utilities/Storage/VariantFast.h"
#include "Vozureru/Common/DeviceRecord.h"
#include "Vozureru/Common/Frame.h"
#include "Vozureru/Common/Integers.h"
#include "Vozureru/Common/Vozureru.h"

using ParamValues = Duvi::ParamValuesT<Duvi::VariantFast>;
using ParamRanges = Duvi::ParamRangesT<Duvi::VariantFast>;
using ParamDescriptors = Duvi::ParamDescriptorsT<Duvi::VariantFast>;

/// A device as the manager lists it, however it is reached. It holds what all kinds share: the
/// record, the frame format, and the rule by which notifications become reports to the host.
///
/// Any thread may call any operation. Results are those that Vozureru.h describes.
class LDeviceBase : public virtual Duvi::LRefCountedObject {
public:
    using Buffer = Duvi::ConstRCPtr<Duvi::LIBuffer>;

    /// With `verify`, a device may prove a link that has been silent for more than `maxAgeMs`.
    virtual bool IsConnected(bool verify, u32 maxAgeMs) = 0;
    virtual i32 Connect(DeviceNotificationCallback callback, void* context) = 0;
    virtual i32 Disconnect() = 0;

    /// Sends a one-way request.
    virtual i32 SendRequest(i32 code, const Duvi::IVariant& body) = 0;
    virtual i32 GetParamRanges(const ParamRanges& request, ParamValues& ranges) = 0;
    virtual i32 GetParamValues(const ParamDescriptors& descriptors, ParamValues& values) = 0;

    /// `value` may be the host's, and so comes to share nothing with this module.
    virtual i32 GetParamValue(const ParamKey& key, Duvi::IVariant& value) = 0;
    virtual i32 SetParamValue(const ParamKey& key, const Duvi::IVariant& value) = 0;

    virtual Duvi::WideString GetName() const { return GetIdentifier()->GetName(); }
    virtual Duvi::WideString GetVendorName() const { return GetIdentifier()->GetVendorName(); }
    virtual Duvi::WideString GetProductName() const { return GetIdentifier()->GetProductName(); }
    virtual u32 GetIPAddress() const { return GetIdentifier()->GetIPAddress(); }
    virtual u32 GetPort() const { return GetIdentifier()->GetPort(); }

    /// Replaces the whole record.
    virtual void SetIdentifier(const Duvi::DeviceIdentifier& id);

    /// Compares the twelve integers alone.
    virtual bool MatchesIdentifier(const Duvi::DeviceIdentifier& id);
    virtual bool IsReady() const { return true; }

    /// The two halves of Disconnect, for a device that can part them. The first closes the
    /// connection. The second ends its threads, or returns false while a report keeps one alive.
    virtual void BeginDisconnect() { Disconnect(); }
    virtual bool TryFinishDisconnect() { return !IsReporting(); }

    /// The record as it is now. What is returned never changes, and stays valid while it is held.
    DeviceRecord::Version GetIdentifier() const { return mRecord.Get(); }

    /// Whether this device is calling the host's callback.
    bool IsReporting() const { return mReportingThread != 0; }
    bool IsReportingOnThisThread() const { return mReportingThread == GetCurrentThreadId(); }

    /// Whether the calling thread is inside the callback of any device.
    static bool IsInCallback();

    /// Each leaves exactly one frame in the buffer. They return the body's size, or E_FAIL.
    static i32 WriteMessage(FrameKind kind, i32 code, const Duvi::IVariant& body,
                            const Buffer& buffer);
    static i32 WriteRequestMessage(i32 code, const Duvi::IVariant& body, const Buffer& buffer);
    static i32 WriteSetMessage(const ParamKey& key, const Duvi::IVariant& value,
                               const Buffer& buffer);

    /// Reads the frame at `offset` and returns its total length. Returns E_INVALIDARG for a null
    /// buffer, and E_FAIL for a malformed frame. `kind` is kNone unless the frame lies whole in the
    /// buffer and has a valid one.
    static i32 ReadMessage(const Buffer& buffer, u32 offset, i32& code, Duvi::IVariant& body,
                           FrameKind& kind);

    /// Reads as much of the header at `offset` as there is. Returns 0 when the buffer holds the
    /// whole frame, 1 when more is to come, or E_FAIL. A length of 4 is a whole frame of no kind.
    static i32 ReadMessageHeader(const Buffer& buffer, u32 offset, FrameKind& kind, i32& code,
                                 u32& length);

    /// Takes the answer out of the reply to a request for one value, and returns the reply's
    /// length. Anything but a set of one whole entry clears `value` and gives ZEVE_BAD_REPLY.
    static i32 ReadValueReply(const Buffer& reply, Duvi::IVariant& value);

protected:
    explicit LDeviceBase(const Duvi::DeviceIdentifier& id) : mRecord(id) {}

    /// Reads the notification frame at `offset`, and returns its total length, or a negative result
    /// for any other frame. A handshake with this connection's token is reported as readiness.
    /// Other sets are reported from the first such handshake on.
    ///
    /// For one thread at a time, and only once the callback, context and token are stored.
    i32 HandleNotification(const Buffer& buffer, u32 offset);

    DeviceRecord mRecord;

    /// What the driver says of the device, by which the list is sorted. Only a scan uses them.
    bool mAttached = false;
    i64 mLastAttachTime = 0;
    i64 mLastDetachTime = 0;

    std::atomic<DeviceNotificationCallback> mCallback = nullptr;
    std::atomic<void*> mContext = nullptr;
    std::atomic<i64> mConnectionToken = -1;

    /// While set, no report begins. Whoever sets it and then finds IsReporting false knows that the
    /// callback is done with.
    std::atomic<bool> mStop = false;

private:
    class ReportScope;

    void HandleHandshake(const Duvi::VariantFast& value);
    void Report(const ParamValues& values);

    std::atomic<bool> mHandshakeDone = false;
    std::atomic<DWORD> mReportingThread = 0;
};
