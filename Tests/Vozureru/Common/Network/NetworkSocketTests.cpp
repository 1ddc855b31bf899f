#include <thread>

#include "NetworkTestHelpers.h"
#include "Support/PlainSocket.h"
#include "Vozureru/Common/Network/NetworkSocket.h"

using namespace Support;
using Duvi::RCPtr;

namespace {

using Socket = RCPtr<LNetworkSocket>;

// A port that the calls refused here never get to use.
constexpr u16 kTestPort = 21000;

Socket Make(u32 type) {
    Socket socket;
    LNetworkSocket::Create(socket, type);
    return socket;
}

// A port that the system has just handed out, and so a start that no other process shares, another
// run of these tests included. Under Wine two stream sockets can bind one port, and the second to
// listen then fails.
u16 FreshPort(u32 type) {
    return type == LNetworkSocket::kTcp ? PlainSocket::Listener().GetPort()
                                        : PlainSocket::Udp().GetPort();
}

Socket MakeBound(u32 type, const Bytes& probe = {}) {
    const Socket socket = Make(type);
    EXPECT_EQ(
        socket->Bind(kLoopback, FreshPort(type), true, probe.empty() ? nullptr : ToBuffer(probe)),
        0);
    return socket;
}

bool IsWinsockStarted() {
    return static_cast<bool>(UniqueSocket(socket(AF_INET, SOCK_DGRAM, 0)));
}

TEST(NetworkError, TextIsTheName) {
    EXPECT_EQ(NetworkErrorToString(NetworkError{0}), L"NETWORK_NO_ERROR");
    EXPECT_EQ(NetworkErrorToString(NetworkError{-103}), L"NETWORK_ALREADY_BINDED");
    EXPECT_EQ(NetworkErrorToString(NetworkError{-112}), L"NETWORK_RECEIVE_TIMEOUT");
    EXPECT_EQ(NetworkErrorToString(NetworkError{-113}), L"Undefined Error");
}

TEST(NetworkSocket, BindMovesPastTakenPortsOnlyWhenAskedTo) {
    const Socket first = MakeBound(LNetworkSocket::kUdp);
    const Socket second = Make(LNetworkSocket::kUdp);
    EXPECT_EQ(second->Bind(kLoopback, first->GetPort(), false, nullptr), -102);
    EXPECT_EQ(errno, WSAEADDRINUSE);
    EXPECT_EQ(second->Bind(kLoopback, first->GetPort(), true, nullptr), 0);
    EXPECT_GT(second->GetPort(), first->GetPort());
    EXPECT_EQ(second->Bind(kLoopback, 0, true, nullptr), -103);

    const Socket byDefault = Make(LNetworkSocket::kUdp);
    ASSERT_EQ(byDefault->Bind(kLoopback, 0, false, nullptr), 0);
    u32 address = 0;
    u16 port = 0;
    EXPECT_EQ(byDefault->GetLocalAddress(address, port), 0);
    EXPECT_EQ(address, kLoopback);
    EXPECT_EQ(port, byDefault->GetPort());
    EXPECT_THAT(port, testing::AllOf(testing::Ge(51000), testing::Le(51099)));
}

TEST(NetworkSocket, RefusesCallsThatDontSuitItsTypeOrState) {
    char byte = 0;
    u32 count = 0;
    u32 address = 0;
    u16 port = 0;
    Socket accepted;
    EXPECT_EQ(Make(7)->Bind(kLoopback, 0, true, nullptr), -102);

    const Socket tcp = Make(LNetworkSocket::kTcp);
    EXPECT_EQ(tcp->Send(&byte, 0, count), -105);
    EXPECT_EQ(tcp->Send(&byte, 1, count), -104);
    EXPECT_EQ(tcp->SendTo(kLoopback, kTestPort, &byte, 1, count), -104);
    EXPECT_EQ(tcp->ReceiveFrom(&byte, 1, count, address, port, false), -104);
    EXPECT_EQ(tcp->Listen(), -104);
    EXPECT_EQ(tcp->Accept(accepted, false), -104);
    EXPECT_FALSE(tcp->WaitForClient(kWaitLimitUs));

    const Socket listener = MakeBound(LNetworkSocket::kTcp);
    EXPECT_EQ(listener->Listen(), 0);
    EXPECT_EQ(listener->Listen(), -107);
    EXPECT_EQ(listener->Receive(&byte, 1, count, false), -104);
    EXPECT_EQ(listener->Connect(kLoopback, kTestPort, true, 0), -103);
    EXPECT_EQ(listener->Accept(accepted, false), -109);

    const Socket udp = MakeBound(LNetworkSocket::kUdp);
    EXPECT_EQ(udp->Listen(), 0);
    EXPECT_EQ(udp->Listen(), 0);
    EXPECT_EQ(udp->Accept(accepted, true), -109) << "it has no probe";
    EXPECT_EQ(udp->Connect(0, 0, true, 0), 0);
    EXPECT_EQ(udp->GetAddress(), kLoopback);
    EXPECT_EQ(udp->GetPort(), 51000);
    EXPECT_EQ(udp->Connect(0, 0, true, 0), -101);
    EXPECT_EQ(udp->Bind(kLoopback, 0, true, nullptr), -101);
}

TEST(NetworkSocket, AcceptedConnectionBlocksAlthoughItsListenerDoesnt) {
    const Socket listener = MakeBound(LNetworkSocket::kTcp);
    ASSERT_EQ(listener->Listen(), 0);
    listener->SetBlocking(false);
    PlainSocket client = PlainSocket::ConnectedTo(listener->GetPort());
    ASSERT_TRUE(listener->WaitForClient(kWaitLimitUs));
    Socket accepted;
    ASSERT_EQ(listener->Accept(accepted, false), 0);
    EXPECT_EQ(accepted->GetPort(), client.GetPort());

    const std::jthread echo([&] {
        client.Send(client.Receive());
        client = {};
    });
    u8 byte = 42;
    u32 count = 0;
    EXPECT_EQ(accepted->Send(&byte, 1, count), 0);
    EXPECT_EQ(accepted->Receive(&byte, 1, count, true), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(accepted->Receive(&byte, 1, count, true), -110);
}

TEST(NetworkSocket, NonBlockingSendOutlastsFullBuffersButNotAStalledPeer) {
    PlainSocket listener = PlainSocket::Listener();
    const Socket socket = Make(LNetworkSocket::kTcp);
    ASSERT_EQ(socket->Connect(kLoopback, listener.GetPort(), false, kWaitLimitUs), 0);
    PlainSocket peer = listener.Accept();
    u8 byte = 0;
    u32 count = 1;
    EXPECT_EQ(socket->Receive(&byte, 1, count, false), 0);
    EXPECT_EQ(count, 0u);

    const int smallBuffer = 16384;
    socket->SetOption(SOL_SOCKET, SO_SNDBUF, &smallBuffer, sizeof(smallBuffer));
    const Bytes head = Wire::Pattern(300'000, 1);
    const Bytes body = Wire::Pattern(300'000, 2);
    const Bytes expected = Wire::Join({head, body});
    Bytes received;
    std::jthread reader([&] { received = peer.ReceiveExactly(expected.size()); });
    ASSERT_EQ(socket->Send(head, body), 0);
    reader.join();
    EXPECT_TRUE(received == expected);

    EXPECT_TRUE(WaitUntil([&] { return socket->Send(head) == -105; }));
}

TEST(NetworkSocket, RefusedConnectFailsWithoutWaitingOutItsLimit) {
    const Socket notListening = MakeBound(LNetworkSocket::kTcp);
    const PromptScope prompt;
    EXPECT_EQ(Make(LNetworkSocket::kTcp)
                  ->Connect(kLoopback, notListening->GetPort(), false, kWaitLimitUs),
              -100);
}

TEST(NetworkSocket, UdpAcceptAnswersOnlyTheExactProbeAndFromANewPort) {
    const Bytes probe = Hex("01 02 00 00");
    const Socket server = MakeBound(LNetworkSocket::kUdp, probe);
    PlainSocket client = PlainSocket::Udp();
    const auto offer = [&](const Bytes& datagram, Socket& accepted) {
        client.SendTo(server->GetPort(), datagram);
        EXPECT_TRUE(server->WaitForClient(kWaitLimitUs));
        return server->Accept(accepted, false);
    };

    Socket accepted;
    for (const char* wrong : {"01 02", "01 02 00 00 00", "01 03 00 00"}) {
        EXPECT_EQ(offer(Hex(wrong), accepted), -109) << wrong;
        EXPECT_FALSE(accepted);
    }
    ASSERT_EQ(offer(probe, accepted), 0);
    u16 port = 0;
    EXPECT_EQ(client.ReceiveFrom(port), probe);
    EXPECT_NE(port, server->GetPort());
    EXPECT_EQ(accepted->GetPort(), client.GetPort());
}

TEST(NetworkSocket, ConnectedUdpSocketSkipsWhatStrangersSentBefore) {
    const Socket socket = MakeBound(LNetworkSocket::kUdp);
    PlainSocket peer = PlainSocket::Udp();
    PlainSocket::Udp().SendTo(socket->GetPort(), Hex("ee"));
    ASSERT_TRUE(socket->IsReadable(kWaitLimitUs));
    peer.SendTo(socket->GetPort(), Hex("01"));
    ASSERT_EQ(socket->Connect(kLoopback, peer.GetPort(), true, 0), 0);

    u8 byte = 0;
    u32 count = 0;
    EXPECT_EQ(socket->Receive(&byte, 1, count, true), 0);
    EXPECT_EQ(byte, 1);
}

TEST(NetworkSocket, WaitReadableListsTheReadyOnesInOrder) {
    const Socket quiet = MakeBound(LNetworkSocket::kUdp);
    const Socket busy = MakeBound(LNetworkSocket::kUdp);
    Duvi::RCPtrArray<LNetworkSocket> sockets;
    Duvi::RCPtrArray<LNetworkSocket> ready;
    EXPECT_FALSE(LNetworkSocket::WaitReadable(sockets, kWaitLimitUs, ready));
    for (const Socket& socket : {busy, quiet, busy})
        sockets.AppendItem(socket);
    EXPECT_FALSE(LNetworkSocket::WaitReadable(sockets, 0, ready));

    PlainSocket::Udp().SendTo(busy->GetPort(), Hex("01"));
    EXPECT_TRUE(LNetworkSocket::WaitReadable(sockets, kWaitLimitUs, ready));
    EXPECT_EQ(std::vector(ready.begin(), ready.end()), std::vector({busy, busy}));
}

TEST(NetworkSocket, WindowsSocketsStaysStartedExactlyWhileASocketLives) {
    ASSERT_TRUE(WaitUntil([] { return !IsWinsockStarted(); }));
    RunOnThreads(4, [](int) {
        for (int round = 0; round < 300; ++round) {
            const int size = 4096;
            ASSERT_EQ(
                Make(LNetworkSocket::kUdp)->SetOption(SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)),
                0);
        }
    });
    EXPECT_FALSE(IsWinsockStarted());
}

}  // namespace
