#pragma once

#include <array>

#include "Vozureru/MulticastDNS/Responder.h"

/// What is known of one service instance. The caller sets the name and the interface, and a resolve
/// query fills in the rest.
struct ServiceInfo {
    enum class AddressType : u32 { kNone = 0, kIPv4 = 4, kIPv6 = 6 };

    MulticastDNS::DomainName name;
    /// Becomes the interface on which the address was heard.
    MulticastDNS::InterfaceId interfaceId = MulticastDNS::kAnyInterface;
    AddressType addressType = AddressType::kNone;
    /// In network byte order, as is the port. IPv4 uses the first four bytes.
    std::array<u8, 16> address{};
    u16 port = 0;
    u16 txtLength = 0;
    std::array<u8, 2048> txtData{};
};

struct ResolveQuery;

/// Runs on the event loop's thread, under the responder's lock. It may stop and free the query.
using ResolveCallback = void (*)(MulticastDNS::Responder& responder, ResolveQuery& query);

/// The questions that lead from an instance's name to its address, port and TXT record. It belongs
/// to the caller, who keeps it and the information in place from start to stop.
struct ResolveQuery {
    MulticastDNS::Question srvQuestion;
    MulticastDNS::Question txtQuestion;
    MulticastDNS::Question aQuestion;
    MulticastDNS::Question aaaaQuestion;
    bool gotSRV = false;
    bool gotTXT = false;
    bool gotAddress = false;
    /// The number of callbacks made.
    u32 answers = 0;
    ServiceInfo* info = nullptr;
    ResolveCallback callback = nullptr;
    void* context = nullptr;
};

/// Calls back once an address and the TXT record are both known, and again for each further one and
/// for a new port. An IPv4 address, once known, is never replaced by an IPv6 one. The query must
/// not be running. On failure nothing is left running.
[[nodiscard]] MulticastDNS::Status mDNS_StartResolveService(MulticastDNS::Responder& responder,
                                                            ResolveQuery& query, ServiceInfo& info,
                                                            ResolveCallback callback,
                                                            void* context);

/// Stops whichever questions are running. May be called from any thread and from the callback.
void mDNS_StopResolveService(MulticastDNS::Responder& responder, ResolveQuery& query);
