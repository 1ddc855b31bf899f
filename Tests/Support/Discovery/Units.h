/*
 * Wraps the discovery client's calls for tests: CreateClient turns product texts into a filter and
 * makes a client with it, and the list functions copy the client's answers into standard
 * containers. ListUnitNames goes through ListUnits, so both show the same units in the same order.
 */
#pragma once

#include <string>
#include <vector>

#include "DuviFramework/Utilities/Storage/Array.h"
#include "Vozureru/Common/Discovery/DiscoveryClient.h"

namespace Support {

// The product GUID that Dns::CompressedAnnouncement carries, so a client with the default filter
// is looking for that unit's product.
constexpr char kWantedProduct[] = "00112233445566778899AABBCCDDEEFF";
// Not in CreateClient's default list; a test that wants it must pass it.
constexpr char kOtherProduct[] = "FFEEDDCCBBAA99887766554433221100";

/// Null when the client can't be made.
inline Duvi::RCPtr<LNetworkDiscoveryClient> CreateClient(
    std::shared_ptr<MulticastDNS::Platform> platform,
    const std::vector<const char*>& products = {kWantedProduct}) {
    LNetworkDiscoveryClient::Filter filter;
    for (const char* product : products)
        filter.AppendItem(Duvi::WideString(product));
    Duvi::RCPtr<LNetworkDiscoveryClient> client;
    LNetworkDiscoveryClient::Create(client, filter, std::move(platform));
    return client;
}

inline std::vector<Duvi::DeviceIdentifier> ListUnits(LNetworkDiscoveryClient& client) {
    Duvi::Array<Duvi::DeviceIdentifier> units;
    units.SetCount(1);  // What the array held before must not show.
    client.GetDevices(units);
    return {units.begin(), units.end()};
}

inline std::vector<std::string> ListUnitNames(LNetworkDiscoveryClient& client) {
    std::vector<std::string> names;
    for (const Duvi::DeviceIdentifier& unit : ListUnits(client))
        names.emplace_back(Duvi::NarrowString(unit.GetName()).GetView());
    return names;
}

}  // namespace Support
