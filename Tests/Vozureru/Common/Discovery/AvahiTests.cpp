// The only tests that open real multicast sockets. Scripts/with-avahi gives them a network of their
// own, with Avahi on the other end; without it they are skipped.

#include <winsock2.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Support/Discovery/Units.h"
#include "Support/Hex.h"
#include "Support/ProcessProbes.h"
#include "Support/Threads.h"
#include "Vozureru/Common/UniqueSocket.h"

namespace {

using namespace Support;

class Avahi : public testing::Test {
protected:
    void SetUp() override {
        const char* const folder = std::getenv("AVAHI_SERVICES");
        if (!folder)
            GTEST_SKIP() << "Avahi needs network namespaces, which only root can make.";
        mServices = folder;
    }

    void TearDown() override {
        while (!mAnnounced.empty())
            Withdraw(mAnnounced.back());
    }

    void StartClient() {
        mClient = nullptr;
        mClient = CreateClient(MulticastDNS::CreateSocketPlatform());
        ASSERT_TRUE(mClient);
    }

    void Announce(const std::string& name, const std::string& host, const std::string& product,
                  std::vector<std::string> entries = {}) {
        entries.push_back("device-name=" + name);
        entries.push_back("device-product-guid=" + product);
        // Written elsewhere first, so that the daemon never sees half a file.
        const std::filesystem::path draft = mServices / "../../draft";
        std::ofstream file(draft);
        file << "<service-group><name>" << name << "</name><service>"
             << "<type>_rozevar-device._tcp</type><host-name>" << host
             << "</host-name><port>51000</port>";
        for (const std::string& entry : entries)
            file << "<txt-record>" << entry << "</txt-record>";
        file << "</service></service-group>";
        file.close();
        std::filesystem::rename(draft, mServices / (name + ".service"));
        mAnnounced.push_back(name);
    }

    void Withdraw(std::string name) {
        std::filesystem::remove(mServices / (name + ".service"));
        std::erase(mAnnounced, name);
    }

    testing::AssertionResult ComesToList(const std::vector<std::string>& names) {
        const auto areThose = testing::Matches(testing::UnorderedElementsAreArray(names));
        if (WaitUntil([&] { return areThose(ListUnitNames(*mClient)); }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << testing::PrintToString(ListUnitNames(*mClient));
    }

    Duvi::RCPtr<LNetworkDiscoveryClient> mClient;

private:
    std::filesystem::path mServices;
    std::vector<std::string> mAnnounced;
};

/// A socket on the shared port, as another program would have.
class Neighbour {
public:
    Neighbour() {
        const BOOL on = TRUE;
        setsockopt(mSocket.Get(), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on),
                   sizeof(on));
        // Bound to the link's address, its multicast leaves by that link.
        const sockaddr_in local = MakeEndpoint("192.0.2.1");
        EXPECT_EQ(bind(mSocket.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)), 0);
    }

    void Send(const char* address, const Bytes& packet) {
        const sockaddr_in to = MakeEndpoint(address);
        const int size = static_cast<int>(packet.size());
        EXPECT_EQ(sendto(mSocket.Get(), reinterpret_cast<const char*>(packet.data()), size, 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
                  size);
    }

private:
    static sockaddr_in MakeEndpoint(const char* address) {
        sockaddr_in endpoint{AF_INET, htons(5353), {}, {}};
        endpoint.sin_addr.s_addr = inet_addr(address);
        return endpoint;
    }

    const UniqueWinsock mWinsock = StartWinsock();
    const UniqueSocket mSocket{socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)};
};

TEST_F(Avahi, AnnouncedUnitIsFoundWithEveryFieldUntilWithdrawn) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    Announce("Stage", "plain.local", kWantedProduct,
             {"device-vendor-id=Veravozi", "device-product-id=Zodozer",
              "device-instance-guid=0F0E0D0C0B0A09080706050403020100",
              "device-instance-location=01:02:03:04:05:06", "device-instance-index=0102"});
    ASSERT_TRUE(ComesToList({"Stage"}));

    const Duvi::DeviceIdentifier unit = ListUnits(*mClient).at(0);
    EXPECT_EQ(unit.GetIPAddress(), 0xC0000203u);
    EXPECT_EQ(unit.GetPort(), 51000u);
    EXPECT_TRUE(unit.GetProductGUIDString() == Duvi::WideString(kWantedProduct));
    EXPECT_STREQ(unit.GetVendorName().GetText(), L"Veravozi");
    EXPECT_STREQ(unit.GetProductName().GetText(), L"Zodozer");
    EXPECT_STREQ(unit.GetInstanceGUIDString().GetText(), L"0F0E0D0C0B0A09080706050403020100");
    EXPECT_EQ(unit.GetInstanceLocation(), 0x060504030201u);
    EXPECT_EQ(unit.GetInstanceIndex(), 0x0102);

    Withdraw("Stage");
    EXPECT_TRUE(ComesToList({}));
}

TEST_F(Avahi, DualStackUnitIsFoundByItsIPv4AddressAndAnotherProductNotAtAll) {
    Announce("Other", "dual.local", kOtherProduct);
    mClient = CreateClient(MulticastDNS::CreateSocketPlatform(), {kOtherProduct});
    ASSERT_TRUE(mClient && ComesToList({"Other"})) << "it is there to be filtered out";

    ASSERT_NO_FATAL_FAILURE(StartClient());
    Announce("Dual", "dual.local", kWantedProduct);
    ASSERT_TRUE(ComesToList({"Dual"}));
    EXPECT_EQ(ListUnits(*mClient).at(0).GetIPAddress(), 0xC0000202u);
}

TEST_F(Avahi, ThirtyUnitsAreAllFoundFromTheirAnnouncementsAndByAsking) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        Announce(names.emplace_back("Unit " + std::to_string(i)), "dual.local", kWantedProduct);
    EXPECT_TRUE(ComesToList(names));

    for (int later = 0; later < 3; ++later) {
        ASSERT_NO_FATAL_FAILURE(StartClient());
        EXPECT_TRUE(ComesToList(names));
    }
}

TEST_F(Avahi, SocketSharesItsPortAndTakesOnlyTheGroupsDatagrams) {
    Neighbour neighbour;
    const auto platform = MulticastDNS::CreateSocketPlatform();
    ASSERT_EQ(platform->Open(), MulticastDNS::kNoError);
    ASSERT_THAT(platform->JoinInterfaces(), testing::SizeIs(1));
    const MulticastDNS::NetworkInterface link = platform->JoinInterfaces().at(0);
    EXPECT_TRUE(link.hasIPv6Address);

    neighbour.Send("127.0.0.1", {1});
    for (const Bytes& packet : {Bytes(), Bytes(9001, 2), Bytes{3}, Bytes{4}})
        neighbour.Send("224.0.0.251", packet);
    Bytes heard;
    while (heard.size() < 2) {
        std::optional<MulticastDNS::Datagram> datagram;
        ASSERT_EQ(platform->Poll(INFINITE, datagram), MulticastDNS::kNoError);
        if (!datagram || datagram->bytes.size() != 1)
            continue;
        heard.push_back(datagram->bytes[0]);
        EXPECT_EQ(datagram->sourcePort, 5353);
        EXPECT_EQ(datagram->interfaceId, link.id);
    }
    EXPECT_EQ(heard, (Bytes{3, 4}));
}

TEST_F(Avahi, ReleasedClientLeavesNoHandles) {
    const auto createAndRelease = [] {
        EXPECT_TRUE(CreateClient(MulticastDNS::CreateSocketPlatform()));
        return CountOpenHandles();
    };
    const int baseline = createAndRelease();
    for (int i = 0; i < 10; ++i)
        EXPECT_LE(createAndRelease(), baseline);
}

}  // namespace
