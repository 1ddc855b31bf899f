#pragma once

#include <memory>

#include "DuviFramework/Utilities/Storage/DeviceIdentifier.h"
#include "DuviFramework/Utilities/Storage/RCPtrArray.h"
#include "DuviFramework/Utilities/Storage/StringArrayT.h"
#include "Vozureru/Common/Discovery/DiscoveryCore.h"
#include "Vozureru/Common/Discovery/ResolveQuery.h"

/// Keeps a list of the units on the local network that are of the wanted products.
///
/// Any thread may call it, and release it at any moment. Its locks are taken in this order: the
/// core's `mLock`, the responder's lock, `mListLock`.
class LNetworkDiscoveryClient : private LZadezadOrevezizeDida,
                                public virtual Duvi::LRefCountedObject {
public:
    class LDiscoveredDevice;

    /// Product GUIDs, each as 32 upper-case hexadecimal digits. With none, no unit is listed.
    using Filter = Duvi::WideStringArray;

    /// The most units in each of the two lists, whatever number a peer makes up. The resolve that
    /// has waited longest gives way to a new one; a full list of found units takes no more.
    static constexpr u32 kMaxUnits = 1024;

    /// Makes a client that is browsing. `out` is null when that fails, as it does while another
    /// client or core lives.
    static void Create(
        Duvi::RCPtr<LNetworkDiscoveryClient>& out, const Filter& filter,
        std::shared_ptr<MulticastDNS::Platform> platform = MulticastDNS::CreateSocketPlatform());

    explicit LNetworkDiscoveryClient(
        const Filter& filter,
        std::shared_ptr<MulticastDNS::Platform> platform = MulticastDNS::CreateSocketPlatform());
    ~LNetworkDiscoveryClient() override;

    /// Returns 0 or E_FAIL. The caller must hold the client by a counted pointer.
    [[nodiscard]] i32 StartBrowse();

    /// Replaces `out` by the records of the units found, in the order of their finding.
    void GetDevices(Duvi::IArray<Duvi::DeviceIdentifier>& out);

    /// Takes every unit with the record's value, address and port off the list until it has been
    /// resolved anew.
    void ResolveAgain(const Duvi::DeviceIdentifier& record);

    /// Stores `record` in place of the earliest listed one that equals it. False when none does.
    bool UpdateDevice(const Duvi::DeviceIdentifier& record);

    /// Takes the units that a browse answer names off the list. Pending ones stay.
    void RemoveDevice(const MulticastDNS::ResourceRecord& answer);

    /// Gives up on the units that are still being resolved.
    void StopAllResolves();

    i32 Release() override;
    i32 ReleaseInternalReferences() override;

private:
    using DevicePtr = Duvi::RCPtr<LDiscoveredDevice>;
    using DeviceList = Duvi::RCPtrArray<LDiscoveredDevice, 1, 0>;

    static void OnBrowse(MulticastDNS::Responder& responder, MulticastDNS::Question& question,
                         const MulticastDNS::ResourceRecord& answer, bool added);

    // These run under the responder's lock.
    void OnBrowse(const MulticastDNS::ResourceRecord& answer, bool added);
    void OnResolved(DevicePtr device);
    void BeginResolve(const DevicePtr& device);
    void EndResolve(DevicePtr device);

    const Filter mFilter;
    DeviceList mDiscovered;
    DeviceList mPending;
    /// Guards both lists and the records of the units found.
    Duvi::Mutex mListLock;
    const std::unique_ptr<MulticastDNS::Question> mBrowseQuestion;
};

/// One unit that the browse has named. While it is being resolved it holds its client, which counts
/// that as an internal reference.
class LNetworkDiscoveryClient::LDiscoveredDevice : public virtual Duvi::LRefCountedObject {
public:
    static void Create(Duvi::RCPtr<LDiscoveredDevice>& out,
                       const MulticastDNS::ResourceRecord& answer,
                       const Duvi::RCPtr<LNetworkDiscoveryClient>& owner);

    LDiscoveredDevice(const MulticastDNS::ResourceRecord& answer,
                      const Duvi::RCPtr<LNetworkDiscoveryClient>& owner);

private:
    friend class LNetworkDiscoveryClient;

    static void OnResolve(MulticastDNS::Responder& responder, ResolveQuery& query);
    void OnResolve(ResolveQuery& query);
    void ParseTXT(u16 length, const u8* data);

    /// True when there was an owner.
    bool ReleaseOwner();

    Duvi::RCPtr<LNetworkDiscoveryClient> mOwner;
    Duvi::DeviceIdentifier mIdentifier;
    const std::unique_ptr<ResolveQuery> mResolveQuery = std::make_unique<ResolveQuery>();
    const std::unique_ptr<ServiceInfo> mServiceInfo = std::make_unique<ServiceInfo>();
};
