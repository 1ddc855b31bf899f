#include <winsock2.h>

#include "Vozureru/Common/Discovery/DiscoveryClient.h"
#include "Vozureru/Common/Discovery/TxtRecord.h"

using namespace MulticastDNS;

using LDiscoveredDevice = LNetworkDiscoveryClient::LDiscoveredDevice;

void LDiscoveredDevice::Create(Duvi::RCPtr<LDiscoveredDevice>& out, const ResourceRecord& answer,
                               const Duvi::RCPtr<LNetworkDiscoveryClient>& owner) {
    out = Duvi::MakeRC<LDiscoveredDevice>(answer, owner);
}

LDiscoveredDevice::LDiscoveredDevice(const ResourceRecord& answer,
                                     const Duvi::RCPtr<LNetworkDiscoveryClient>& owner)
    : mOwner(owner) {
    mServiceInfo->name = answer.target;
    mServiceInfo->interfaceId = answer.key.interfaceId;
}

void LDiscoveredDevice::OnResolve(Responder&, ResolveQuery& query) {
    static_cast<LDiscoveredDevice*>(query.context)->OnResolve(query);
}

void LDiscoveredDevice::OnResolve(ResolveQuery& query) {
    // A record has no place for an IPv6 address, so the resolve goes on until the other kind comes.
    const ServiceInfo& info = *query.info;
    if (info.addressType != ServiceInfo::AddressType::kIPv4 || info.port == 0 ||
        info.txtLength == 0)
        return;

    mIdentifier.SetPort(ntohs(info.port));
    mIdentifier.SetIPAddress(Duvi::ByteReader(info.address).ReadBigEndian<u32>().value_or(0));
    ParseTXT(info.txtLength, info.txtData.data());
    // Last, since a unit that the filter turns down is freed in there.
    if (mOwner)
        mOwner->OnResolved(DevicePtr(this));
}

void LDiscoveredDevice::ParseTXT(u16 length, const u8* data) {
    ReadTxtRecord({data, length}, mIdentifier);
}

bool LDiscoveredDevice::ReleaseOwner() {
    const bool hadOwner = mOwner != nullptr;
    mOwner = nullptr;
    return hadOwner;
}
