#include <cstring>
#include <map>

#include "NetworkTestHelpers.h"
#include "Vozureru/Common/Network/AdapterQueries.h"
#include "Vozureru/Common/Network/NetworkSocket.h"

using Support::kLoopback;
using testing::ElementsAre;

namespace {

NetworkMACAddress Mac(u8 each) {
    return {{each, each, each, each, each, each}};
}

// A computer that exists only in tables, so that nothing is asked of a real network.
class FakeComputer : public AdapterQueries {
public:
    struct Route {
        u32 destination;
        u32 metric;
        u32 interfaceIndex;
    };

    FakeComputer() {
        for (u8 index = 0; index < 3; ++index) {
            mAdapters[index].IfIndex = index + 1;
            mAdapters[index].PhysicalAddressLength = index == 2 ? 4 : 8;
            std::memset(mAdapters[index].PhysicalAddress, index + 1, MAX_ADAPTER_ADDRESS_LENGTH);
            mAdapters[index].Next = index < 2 ? &mAdapters[index + 1] : nullptr;
        }
        AddAddress(0, AF_INET, 0x0A000002);
        AddAddress(0, AF_INET6, 0x0B0B0B0B);
        AddAddress(0, AF_INET, 0x0A000001);
        AddAddress(2, AF_INET, kLoopback);
    }

    // The results of the next adapter queries. The last one repeats.
    std::vector<ULONG> adapterResults = {NO_ERROR};
    mutable std::vector<ULONG> offeredSizes;
    std::optional<std::vector<Route>> routes = std::vector<Route>();
    std::optional<std::vector<u32>> ownAddresses = std::vector<u32>{kLoopback};
    std::map<u32, u8> arpAnswers;

private:
    void AddAddress(int adapter, u16 family, u32 address) {
        sockaddr_in& inet = mAddresses[mAddressCount];
        inet.sin_family = family;
        inet.sin_addr.s_addr = htonl(address);
        IP_ADAPTER_UNICAST_ADDRESS** link = &mAdapters[adapter].FirstUnicastAddress;
        while (*link)
            link = &(*link)->Next;
        *link = &mEntries[mAddressCount++];
        (*link)->Address.lpSockaddr = reinterpret_cast<sockaddr*>(&inet);
    }

    ULONG QueryAdapters(IP_ADAPTER_ADDRESSES* table, ULONG& size) const override {
        const ULONG result =
            adapterResults[std::min(offeredSizes.size(), adapterResults.size() - 1)];
        offeredSizes.push_back(size);
        std::memset(table, 0xEE, size);
        if (result == NO_ERROR)
            *table = mAdapters[0];
        size += 1000;
        return result;
    }

    ULONG QueryRoutes(MIB_IPFORWARDTABLE* table, ULONG& size) const override {
        if (!routes)
            return ERROR_NOT_SUPPORTED;
        const auto needed = static_cast<ULONG>(sizeof(*table) * (routes->size() + 1));
        if (std::exchange(size, needed) < needed)
            return ERROR_INSUFFICIENT_BUFFER;
        MIB_IPFORWARDROW* row = table->table;
        for (const Route& route : *routes) {
            row->dwForwardDest = route.destination;
            row->dwForwardMetric1 = route.metric;
            row++->dwForwardIfIndex = route.interfaceIndex;
        }
        table->dwNumEntries = static_cast<DWORD>(routes->size());
        return NO_ERROR;
    }

    std::optional<std::vector<IPAddr>> ResolveOwnName() const override {
        if (!ownAddresses)
            return std::nullopt;
        std::vector<IPAddr> addresses;
        for (const u32 address : *ownAddresses)
            addresses.push_back(htonl(address));
        return addresses;
    }

    ULONG QueryArp(IPAddr address, void* hardwareAddress, ULONG& length) const override {
        if (length < 6)
            return ERROR_BUFFER_OVERFLOW;
        const auto answer = arpAnswers.find(ntohl(address));
        if (answer == arpAnswers.end())
            return ERROR_BAD_NET_NAME;
        length = answer->second == 0 ? 0 : 6;
        std::memset(hardwareAddress, answer->second, length);
        return NO_ERROR;
    }

    IP_ADAPTER_ADDRESSES mAdapters[3] = {};
    IP_ADAPTER_UNICAST_ADDRESS mEntries[4] = {};
    sockaddr_in mAddresses[4] = {};
    int mAddressCount = 0;
};

template <class T>
std::vector<T> Items(const Duvi::Array<T>& array) {
    return {array.begin(), array.end()};
}

TEST(AdapterQueries, ThisComputerHasTheLoopback) {
    Duvi::Array<unsigned long> addresses;
    EXPECT_EQ(LNetworkSocket::GetLocalIPAddresses(addresses), 0);
    EXPECT_THAT(Items(addresses), testing::Contains(kLoopback));
}

TEST(AdapterQueries, ListsIPv4AddressesInOrderOnceTheTableFits) {
    FakeComputer computer;
    computer.adapterResults = {ERROR_BUFFER_OVERFLOW, ERROR_BUFFER_OVERFLOW, NO_ERROR};
    Duvi::Array<unsigned long> addresses;
    EXPECT_EQ(computer.GetLocalIPAddresses(addresses), 0);
    EXPECT_THAT(Items(addresses), ElementsAre(0x0A000002, 0x0A000001, kLoopback));
    EXPECT_THAT(computer.offeredSizes, ElementsAre(16384, 17384, 18384));
}

TEST(AdapterQueries, ListIsEmptyWithoutAdaptersAndAfterAFailure) {
    const struct {
        ULONG systemResult;
        i32 result;
        std::size_t calls;
    } kCases[] = {
        {ERROR_NO_DATA, 0, 1}, {ERROR_BUFFER_OVERFLOW, -110, 10}, {ERROR_OUTOFMEMORY, -110, 1}};
    for (const auto& [systemResult, result, calls] : kCases) {
        FakeComputer computer;
        computer.adapterResults = {systemResult};
        Duvi::Array<unsigned long> addresses;
        addresses.SetCount(2);
        EXPECT_EQ(computer.GetLocalIPAddresses(addresses), result);
        EXPECT_EQ(addresses.GetCount(), 0u);
        EXPECT_EQ(computer.offeredSizes.size(), calls);
    }
}

TEST(AdapterQueries, OnlyAnsweredArpQueriesGiveAddresses) {
    FakeComputer computer;
    computer.ownAddresses = {{kLoopback, 1, 2, 3, 4}};
    // 1 fails, and 2 answers with a length of 0, which mustn't be what 3 is asked with.
    computer.arpAnswers = {{kLoopback, 9}, {2, 0}, {3, 0x33}, {4, 0x44}};
    Duvi::Array<NetworkMACAddress> addresses;
    EXPECT_EQ(computer.GetLocalMACAddresses(addresses), 0);
    EXPECT_THAT(Items(addresses), ElementsAre(Mac(0x33), Mac(0x44)));

    NetworkMACAddress mac;
    EXPECT_EQ(computer.GetHostMACAddress(mac), 0);
    EXPECT_EQ(mac, Mac(0x33));
    computer.ownAddresses.reset();
    EXPECT_EQ(computer.GetHostMACAddress(mac), -110);
    EXPECT_EQ(mac, Mac(0x33));
    computer.ownAddresses = {{kLoopback}};
    EXPECT_EQ(computer.GetHostMACAddress(mac), -104);
    EXPECT_EQ(mac, Mac(0));
}

TEST(AdapterQueries, DefaultRouteIsTheFirstOfTheCheapest) {
    using Routes = std::vector<FakeComputer::Route>;
    const struct {
        const char* why;
        std::optional<Routes> routes;
        i32 result;
        NetworkMACAddress mac;
    } kCases[] = {
        {"cheapest", Routes{{0, 25, 1}, {5, 1, 3}, {0, 10, 2}, {0, 10, 1}}, 0, Mac(2)},
        {"short address", Routes{{0, 1, 3}}, 0, {{3, 3, 3, 3, 0xAA, 0xAA}}},
        {"no default route", Routes{{5, 1, 1}}, 0, Mac(0x77)},
        {"no table", std::nullopt, -110, Mac(0xAA)},
    };
    for (const auto& [why, routes, result, expected] : kCases) {
        SCOPED_TRACE(why);
        FakeComputer computer;
        computer.routes = routes;
        computer.ownAddresses = std::vector<u32>{7};
        computer.arpAnswers = {{7, 0x77}};
        NetworkMACAddress mac = Mac(0xAA);
        EXPECT_EQ(computer.GetDefaultRouteMACAddress(mac), result);
        EXPECT_EQ(mac, expected);
    }
}

}  // namespace
