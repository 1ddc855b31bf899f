#pragma once

#include <array>

#include "Vozureru/MulticastDNS/Responder.h"

/// What is known of one service instance. `name` and `interfaceId` are a resolve query's input, and
/// the rest its output.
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
    /// How often `callback` has run.
    u32 answers = 0;
    ServiceInfo* info = nullptr;
    ResolveCallback callback = nullptr;
    void* context = nullptr;
};

/// `callback` runs for each new address, TXT record or port, but only while `info` has both an
/// address and a TXT record. IPv6 answers are ignored once an IPv4 address is known. The query must
/// not be running, and isn't after a failure.
[[nodiscard]] MulticastDNS::Status mDNS_StartResolveService(MulticastDNS::Responder& responder,
                                                            ResolveQuery& query, ServiceInfo& info,
                                                            ResolveCallback callback,
                                                            void* context);

/// Stops whichever questions are running. May be called from any thread and from the callback.
void mDNS_StopResolveService(MulticastDNS::Responder& responder, ResolveQuery& query);
