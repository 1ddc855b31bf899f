#include "Vozureru/Common/Local/DeviceLocal.h"

using Duvi::DeviceIdentifier;
using Duvi::Mutex;
using Duvi::RCPtr;
using Duvi::VariantFast;
using Duvi::WideString;

namespace {

// Polling lets a wait for a report notice that the process's exit has ended the reader.
constexpr u32 kReportPollMs = 1;

// A callback that has just disconnected, and told another thread to connect, needs time to return.
constexpr u32 kPreviousReportLimitMs = 2000;

DeviceIdentifier WithoutNameAndAddress(const DeviceIdentifier& identifier) {
    DeviceIdentifier record(static_cast<const Duvi::VariantBase&>(identifier));
    record.SetVendorName(identifier.GetVendorName());
    record.SetProductName(identifier.GetProductName());
    return record;
}

}  // namespace

LDeviceLocal::LDeviceLocal(const DeviceIdentifier& identifier)
    : LDeviceBase(WithoutNameAndAddress(identifier)),
      mMessageBuffer(PipeBuffer::Create(0, 0, false)) {}

RCPtr<LDeviceLocal> LDeviceLocal::Create(const DeviceIdentifier& identifier) {
    return Duvi::MakeRC<LDeviceLocal>(identifier);
}

bool LDeviceLocal::IsConnected(bool /*verify*/, u32 /*maxAgeMs*/) {
    return mState != State::kDisconnected;
}

i32 LDeviceLocal::Connect(DeviceNotificationCallback callback, void* context) {
    const Mutex::ScopedLock lock(&mConnectLock);
    if (IsConnected(false, 0))
        return E_FAIL;
    if (!WaitForPreviousReader())
        return ZEVE_CONNECT_FAILED;

    mCallback = callback;
    mContext = context;
    i32 result = ZEVE_CONNECT_FAILED;
    try {
        if (OpenPipes() == 0 && StartReader())
            result = ReadSystemParams();
    } catch (...) {
        AbandonConnect();
        throw;
    }
    if (result < 0) {
        AbandonConnect();
        return result;
    }

    // In this order, the first report already finds the device connected.
    mState = State::kConnected;
    mHoldReports = false;
    mWakeReader->Set();
    return result;
}

i32 LDeviceLocal::Disconnect() {
    BeginDisconnect();

    // Two callbacks that waited for each other's reports would never return.
    if (!IsInCallback()) {
        while (!TryFinishDisconnect())
            Sleep(kReportPollMs);
    }
    return 0;
}

void LDeviceLocal::BeginDisconnect() {
    // From here on, requests that are still waiting for their turn fail instead of being sent.
    State state = State::kConnected;
    if (mState.compare_exchange_strong(state, State::kDisconnecting) ||
        state == State::kDisconnecting) {
        const Mutex::ScopedLock lock(&mPipeLock);
        if (mState == State::kDisconnecting)
            CloseConnection();
    }
}

bool LDeviceLocal::TryFinishDisconnect() {
    const Mutex::ScopedLock lock(&mReaderLock);
    if (!mThreader || !mStop)
        return true;
    if (IsReporting() && mThreader->IsBusy())
        return false;

    // The reader runs no more of the host's code, so this is prompt. Destroying the threader also
    // copes with a thread that the loader lock has kept from starting, which no wait would.
    mThreader.reset();
    mNotificationPipe.Close();
    return true;
}

bool LDeviceLocal::WaitForPreviousReader() {
    const Deadline deadline(IsReportingOnThisThread() ? 0 : kPreviousReportLimitMs);
    while (!TryFinishDisconnect()) {
        if (deadline.HasPassed())
            return false;
        Sleep(kReportPollMs);
    }
    return true;
}

bool LDeviceLocal::StartReader() {
    const Mutex::ScopedLock lock(&mReaderLock);
    if (!mWakeReader.emplace(/*autoReset=*/false).GetHandle())
        return false;

    mStop = false;
    mHoldReports = true;
    mThreader.emplace();
    const RCPtr<LThreadWorker> reader(this);
    return mThreader->Trigger(reader, nullptr, Duvi::Thread::kPriorityNormal) == 0;
}

i32 LDeviceLocal::ReadSystemParams() {
    mOutOfStep = false;
    const std::optional<VariantFast> token = ReadSystemParam(kConnectionTokenParam);
    const std::optional<VariantFast> ready = ReadSystemParam(kHandshakeParam);
    if (!token || !ready)
        return ZEVE_CONNECT_FAILED;
    mConnectionToken = token->GetInt64();

    const std::optional<VariantFast> vendor = ReadSystemParam(kVendorNameParam);
    const std::optional<VariantFast> product = ReadSystemParam(kProductNameParam);
    const std::optional<VariantFast> name = ReadSystemParam(kDeviceNameParam);
    mRecord.Update([&](DeviceIdentifier& record) {
        if (vendor)
            record.SetVendorName(WideString(vendor->GetString()));
        if (product)
            record.SetProductName(WideString(product->GetString()));
        if (name)
            record.SetName(WideString(name->GetString()));
    });
    return ready->GetBool() ? ZEVE_OK : ZEVE_NOT_READY;
}

// Gives nothing when the pipe failed, and the empty value for a reply that is of no use.
std::optional<VariantFast> LDeviceLocal::ReadSystemParam(i32 id) {
    VariantFast value;
    if (Exchange(id, VariantFast()) != ExchangeResult::kReplied)
        return std::nullopt;
    ReadValueReply(mMessageBuffer, value);
    return value;
}

void LDeviceLocal::CloseConnection() {
    const Mutex::ScopedLock lock(&mReaderLock);
    mStop = true;
    if (mWakeReader)
        mWakeReader->Set();
    mRequestPipe.Close();
    mState = State::kDisconnected;
}

void LDeviceLocal::AbandonConnect() {
    CloseConnection();
    TryFinishDisconnect();
    mNotificationPipe.Close();
}
