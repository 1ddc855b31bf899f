#include "Vozureru/Common/DeviceBase.h"

#include <optional>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/Storage/ByteReader.h"

using Duvi::DeviceIdentifier;
using Duvi::VariantFast;

namespace {

struct ThreadSlotTraits {
    using Type = DWORD;
    static DWORD Invalid() { return TLS_OUT_OF_INDEXES; }
    static void Close(DWORD slot) { TlsFree(slot); }
};

// Holds the reporting device on each thread that is inside a callback.
const Duvi::UniqueResource<ThreadSlotTraits> gCallbackSlot(TlsAlloc());

struct Handshake {
    i64 token;
    i32 flag;
};

std::optional<Handshake> ReadHandshake(const VariantFast& value) {
    if (value.IsArray())
        return Handshake{value.GetAt(0).GetInt64(), value.GetAt(1).GetBool()};

    u32 size = 0;
    const void* const data = value.GetData(size);
    Duvi::ByteReader reader(Duvi::AsBytes(data, size));
    const std::optional<i64> token = reader.Read<i64>();
    const std::optional<i32> flag = reader.Read<i32>();
    if (!token || !flag)
        return std::nullopt;
    return Handshake{*token, *flag};
}

}  // namespace

class LDeviceBase::ReportScope {
public:
    explicit ReportScope(LDeviceBase& device) : mDevice(device) {
        TlsSetValue(gCallbackSlot.Get(), &mDevice);
        mDevice.mReportingThread = GetCurrentThreadId();
    }

    ~ReportScope() {
        mDevice.mReportingThread = 0;
        TlsSetValue(gCallbackSlot.Get(), nullptr);
    }

    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

private:
    LDeviceBase& mDevice;
};

void LDeviceBase::SetIdentifier(const DeviceIdentifier& id) {
    mRecord.Update([&](DeviceIdentifier& record) { record = id; });
}

bool LDeviceBase::MatchesIdentifier(const DeviceIdentifier& id) {
    return *GetIdentifier() == id;
}

bool LDeviceBase::IsInCallback() {
    return TlsGetValue(gCallbackSlot.Get()) != nullptr;
}

i32 LDeviceBase::HandleNotification(const Buffer& buffer, u32 offset) {
    ParamValues values;
    i32 code = kNoCode;
    FrameKind kind = FrameKind::kNone;
    const i32 length = ReadMessage(buffer, offset, code, values, kind);
    if (length < 0 || kind != FrameKind::kValues || code != kSetOrNotifyCode)
        return E_FAIL;

    ParamKey key;
    VariantFast value;
    if (values.GetCount() == 1 && values.GetAt(0, value, key.id, key.qualifier) == 0 &&
        key.id == kHandshakeParam) {
        HandleHandshake(value);
    } else if (mHandshakeDone) {
        Report(values);
    }
    return length;
}

void LDeviceBase::HandleHandshake(const VariantFast& value) {
    const std::optional<Handshake> handshake = ReadHandshake(value);
    if (!handshake || handshake->token != mConnectionToken)
        return;

    mHandshakeDone = true;
    ParamValues readiness;
    readiness.SetSingleValue({kReadinessParam, {}}, VariantFast(handshake->flag));
    Report(readiness);
}

void LDeviceBase::Report(const ParamValues& values) {
    const Duvi::ParamValuesT<Duvi::VariantBase> hostValues(values);

    // The scope comes before the test, so that a disconnect either stops the report or sees it.
    // The host may keep the identifier for as long as the device lives, whatever renames it.
    const ReportScope scope(*this);
    if (const DeviceNotificationCallback callback = mCallback; callback && !mStop)
        callback(mContext, &mRecord.HandOut(), &hostValues);
}
