#include "Vozureru/Common/Discovery/DiscoveryClient.h"

#include <tuple>
#include <vector>

using namespace MulticastDNS;

using ScopedLock = Duvi::Mutex::ScopedLock;

namespace {

constexpr u32 kCacheEntries = 64;
constexpr std::string_view kServiceType = "_rozevar-device._tcp.";
constexpr std::string_view kDomain = "local.";

/// Removes the devices that `matches` picks, and returns them in list order.
template <class List, class Predicate>
auto Extract(List& list, Predicate matches) {
    std::vector<Duvi::RCPtr<LNetworkDiscoveryClient::LDiscoveredDevice>> extracted;
    for (u32 i = 0; i < list.GetCount();) {
        if (matches(*list.At(i)))
            list.RemoveItem(i, extracted.emplace_back());
        else
            ++i;
    }
    return extracted;
}

}  // namespace

void LNetworkDiscoveryClient::Create(Duvi::RCPtr<LNetworkDiscoveryClient>& out,
                                     const Filter& filter, std::shared_ptr<Platform> platform) {
    // A client that `out` still holds would keep the responder from the new one.
    out = nullptr;
    out = Duvi::MakeRC<LNetworkDiscoveryClient>(filter, std::move(platform));
    if (out->StartBrowse() != 0)
        out = nullptr;
}

LNetworkDiscoveryClient::LNetworkDiscoveryClient(const Filter& filter,
                                                 std::shared_ptr<Platform> platform)
    : LZadezadOrevezizeDida(kCacheEntries, false, std::move(platform)),
      mFilter(filter),
      mBrowseQuestion(std::make_unique<Question>()) {}

LNetworkDiscoveryClient::~LNetworkDiscoveryClient() {
    StopAllResolves();
    {
        const ScopedLock lock(&mLock);
        mDNS_StopQuery(*mDNS, *mBrowseQuestion);
    }
    Stop();
}

i32 LNetworkDiscoveryClient::StartBrowse() {
    if (HasFailed())
        return E_FAIL;
    const ScopedLock lock(&mLock);
    const Status status =
        mDNS_StartBrowse(*mDNS, *mBrowseQuestion, DomainName::FromText(kServiceType).value(),
                         DomainName::FromText(kDomain).value(), &OnBrowse, this);
    return status == kNoError ? 0 : E_FAIL;
}

void LNetworkDiscoveryClient::GetDevices(Duvi::IArray<Duvi::DeviceIdentifier>& out) {
    const ScopedLock lock(&mListLock);
    out.RemoveAll();
    for (const DevicePtr& device : mDiscovered)
        out.AppendItem(device->mIdentifier);
}

void LNetworkDiscoveryClient::ResolveAgain(const Duvi::DeviceIdentifier& record) {
    const auto matches = [&](const LDiscoveredDevice& device) {
        const Duvi::DeviceIdentifier& listed = device.mIdentifier;
        return listed == record && listed.GetIPAddress() == record.GetIPAddress() &&
               listed.GetPort() == record.GetPort();
    };
    const ScopedLock responderLock(&mDNS->lock);
    const ScopedLock lock(&mListLock);
    for (const DevicePtr& device : Extract(mDiscovered, matches)) {
        device->mOwner = Duvi::RCPtr<LNetworkDiscoveryClient>(this);
        BeginResolve(device);
    }
}

bool LNetworkDiscoveryClient::UpdateDevice(const Duvi::DeviceIdentifier& record) {
    const ScopedLock lock(&mListLock);
    for (const DevicePtr& device : mDiscovered) {
        if (device->mIdentifier == record) {
            device->mIdentifier = record;
            return true;
        }
    }
    return false;
}

void LNetworkDiscoveryClient::RemoveDevice(const ResourceRecord& answer) {
    const ScopedLock lock(&mListLock);
    Extract(mDiscovered, [&](const LDiscoveredDevice& device) {
        return device.mServiceInfo->name == answer.target;
    });
}

void LNetworkDiscoveryClient::StopAllResolves() {
    const ScopedLock responderLock(&mDNS->lock);
    const ScopedLock lock(&mListLock);
    while (mPending.GetCount() > 0)
        EndResolve(mPending.At(mPending.GetCount() - 1));
}

i32 LNetworkDiscoveryClient::Release() {
    // The event loop takes and drops references as units come and go. Under the responder's lock it
    // can't, so the last outside holder knows itself for that, and ends the answers before it lets
    // go. The event loop is thus never left with the last reference, and with joining itself.
    {
        const ScopedLock responderLock(&mDNS->lock);
        if (GetReferenceCount() - GetInternalReferenceCount() > 1)
            return LRefCountedObject::Release();
        mDNS_StopQuery(*mDNS, *mBrowseQuestion);
        ReleaseInternalReferences();
    }
    return LRefCountedObject::Release();
}

i32 LNetworkDiscoveryClient::ReleaseInternalReferences() {
    StopAllResolves();
    return 0;
}

void LNetworkDiscoveryClient::OnBrowse(Responder&, Question& question, const ResourceRecord& answer,
                                       bool added) {
    static_cast<LNetworkDiscoveryClient*>(question.context)->OnBrowse(answer, added);
}

void LNetworkDiscoveryClient::OnBrowse(const ResourceRecord& answer, bool added) {
    if (!added)
        return RemoveDevice(answer);

    // A unit that left while it was pending is still in one of the lists when it comes back.
    const auto isSameUnit = [&](const LDiscoveredDevice& device) {
        return device.mServiceInfo->name == answer.target &&
               device.mServiceInfo->interfaceId == answer.key.interfaceId;
    };
    const ScopedLock lock(&mListLock);
    Extract(mDiscovered, isSameUnit);
    for (const DevicePtr& earlier : Extract(mPending, isSameUnit))
        EndResolve(earlier);

    DevicePtr device;
    LDiscoveredDevice::Create(device, answer, Duvi::RCPtr<LNetworkDiscoveryClient>(this));
    BeginResolve(device);
}

void LNetworkDiscoveryClient::OnResolved(DevicePtr device) {
    const ScopedLock lock(&mListLock);
    EndResolve(device);
    const bool isWanted = mFilter.Find(device->mIdentifier.GetProductGUIDString(), true, 0) >= 0;
    if (isWanted && mDiscovered.GetCount() < kMaxUnits)
        mDiscovered.AppendItem(device);
}

void LNetworkDiscoveryClient::BeginResolve(const DevicePtr& device) {
    if (mPending.GetCount() == kMaxUnits)
        EndResolve(mPending.At(0));
    mPending.AppendItem(device);
    AddInternalReference();
    // To the lists, a refused start is no different from a unit that never answers.
    std::ignore = mDNS_StartResolveService(*mDNS, *device->mResolveQuery, *device->mServiceInfo,
                                           &LDiscoveredDevice::OnResolve, device.Get());
}

void LNetworkDiscoveryClient::EndResolve(DevicePtr device) {
    mDNS_StopResolveService(*mDNS, *device->mResolveQuery);
    // In this order, or the device's release would pass for that of the last outside holder.
    RemoveInternalReference();
    if (!device->ReleaseOwner())
        AddInternalReference();
    Extract(mPending, [&](const LDiscoveredDevice& each) { return &each == device.Get(); });
}
