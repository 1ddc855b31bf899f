#include <stdexcept>
#include <thread>

#include "Benchmarks/Benchmark.h"
#include "Support/NetworkWire.h"
#include "Support/PlainSocket.h"
#include "Vozureru/Common/Network/NetworkConnection.h"

namespace Benchmarks {
namespace {

using Duvi::RCPtr;
using Support::Bytes;
using Support::kWaitLimitMs;
using Support::PlainSocket;
namespace Wire = Support::Wire;

using Connection = RCPtr<LNetworkConnection>;

constexpr u32 kHeaderSize = NetworkMessageHeader::kSize;

void Require(bool condition, const char* what) {
    if (!condition)
        throw std::runtime_error(what);
}

// One blocking call and nothing else, unlike the fixture's own reads.
int Read(const PlainSocket& socket, Bytes& bytes) {
    return recv(socket.Get(), reinterpret_cast<char*>(bytes.data()), static_cast<int>(bytes.size()),
                0);
}

// Answers each datagram with one of the same size, until told to stop. A unit also acknowledges
// each, and takes the acknowledgements of its answers off the stream.
void Echo(std::stop_token stop, PlainSocket& udp, PlainSocket* tcp, u32 payloadSize) {
    const DWORD pollMs = 200;
    setsockopt(udp.Get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&pollMs),
               sizeof(pollMs));
    Bytes datagram(8192);
    Wire::Message reply{.channel = 1, .payload = Bytes(payloadSize), .fragmentCount = 1};
    while (!stop.stop_requested()) {
        if (Read(udp, datagram) <= 0)
            continue;
        // A retransmission needs no second answer.
        if (tcp && Wire::WordAt(datagram, 36) != reply.sequence)
            continue;
        udp.Send(Wire::Encode(reply));
        if (tcp)
            tcp->Send(Wire::Encode(Wire::Acknowledgement(1, reply.sequence)));
        if (tcp && ++reply.sequence % 100 == 0 && tcp->IsReadable(0))
            tcp->Receive();
    }
}

const Benchmark kRequest("request-vs-bare-udp", 3, [] {
    constexpr u32 kCount = 200;
    constexpr u32 kPayloadSize = 80;

    PlainSocket listener = PlainSocket::Listener();
    PlainSocket unitUdp = PlainSocket::Udp();
    const std::jthread unit([&](std::stop_token stop) {
        PlainSocket tcp = listener.Accept();
        const Bytes hello = tcp.ReceiveExactly(18);
        unitUdp.Connect(static_cast<u16>(hello.at(16) | hello.at(17) << 8));
        tcp.Send(Wire::PortExchange(unitUdp.GetPort()));
        Echo(stop, unitUdp, &tcp, kPayloadSize);
    });
    Connection connection;
    LNetworkConnection::Create(connection, INADDR_LOOPBACK, listener.GetPort(),
                               LNetworkConnection::kUdpAndTcp);
    Require(static_cast<bool>(connection), "no connection");

    PlainSocket bare = PlainSocket::Udp();
    PlainSocket bareUnit = PlainSocket::Udp();
    bare.Connect(bareUnit.GetPort());
    bareUnit.Connect(bare.GetPort());
    const std::jthread bareEcho(Echo, std::ref(bareUnit), nullptr, kPayloadSize);

    const auto request = Duvi::LExactBuffer::Create(kPayloadSize, 0, true);
    const auto event = Duvi::MakeRC<Duvi::LEvent>();
    const auto runRequests = [&] {
        RCPtr<Duvi::LIBuffer> reply;
        for (u32 count = 0; count < kCount; ++count)
            Require(connection->Request(request, 1, reply, 1, kWaitLimitMs, event) == 0,
                    "no reply");
    };
    Bytes datagram(kHeaderSize + kPayloadSize);
    const auto runBare = [&] {
        for (u32 count = 0; count < kCount; ++count) {
            bare.Send(datagram);
            Require(Read(bare, datagram) > 0, "no bare reply");
        }
    };
    return CompareTimes({"Request", kCount, runRequests}, {"bare datagrams", kCount, runBare});
});

// Sets an event after each `count` messages.
class LCounter : public LNetworkConnectionCallbackInterface {
public:
    explicit LCounter(u32 count) : mCount(count) {}

    void OnReceive(const Connection&, const RCPtr<Duvi::LIBuffer>&, u32, u32 sequence,
                   i32) override {
        if ((sequence + 1) % mCount == 0)
            done.Set();
    }

    void OnError(const Connection&, NetworkError) override {}

    Duvi::Event done{true};

private:
    const u32 mCount;
};

// From one connection's Send to another's callback, against one send and the reads that it takes.
const Benchmark kBulk("bulk-vs-bare-tcp", 1.5, [] {
    constexpr u32 kCount = 400;
    constexpr u32 kSize = 64 * 1024;

    RCPtr<LNetworkSocket> listener;
    RCPtr<LNetworkSocket> accepted;
    Connection sender;
    Connection receiver;
    LNetworkSocket::Create(listener, LNetworkSocket::kTcp);
    Require(!listener->Bind(INADDR_LOOPBACK, 0, true, nullptr) && !listener->Listen(), "no port");
    LNetworkConnection::Create(sender, INADDR_LOOPBACK, listener->GetPort(),
                               LNetworkConnection::kAllOnB);
    Require(sender && !listener->Accept(accepted, true), "no connection");
    LNetworkConnection::Construct(receiver, nullptr, accepted, LNetworkConnection::kAllOnB);
    const auto counter = Duvi::MakeRC<LCounter>(kCount);
    receiver->AddCallback(counter, 0);

    const auto payload = Duvi::LExactBuffer::Create(kSize, 0, true);
    const auto runMessages = [&] {
        for (u32 count = 0; count < kCount; ++count)
            Require(sender->Send(payload, 0) == 0, "send failed");
        Require(counter->done.Wait(kWaitLimitMs) == WAIT_OBJECT_0, "not delivered");
    };

    PlainSocket bareListener = PlainSocket::Listener();
    PlainSocket bareReceiver = PlainSocket::ConnectedTo(bareListener.GetPort());
    Duvi::Event bareDone(true);
    const std::jthread bareReader([&] {
        Bytes bytes(kSize);
        constexpr u64 kRound = u64{kCount} * kSize;
        u64 total = 0;
        for (int count = 0; (count = Read(bareReceiver, bytes)) > 0;) {
            if ((total += count) % kRound == 0)
                bareDone.Set();
        }
    });
    PlainSocket bareSender = bareListener.Accept();

    // A connection asks for no send buffer. Under Wine that becomes one so small that any sender
    // waits for delayed acknowledgements, which would hide all else. So both get the same real one.
    constexpr int kSendBufferSize = 256 * 1024;
    sender->SocketForChannel(0)->SetOption(SOL_SOCKET, SO_SNDBUF, &kSendBufferSize, sizeof(int));
    setsockopt(bareSender.Get(), SOL_SOCKET, SO_SNDBUF,
               reinterpret_cast<const char*>(&kSendBufferSize), sizeof(int));

    const Bytes bytes(kSize);
    const auto runBare = [&] {
        for (u32 count = 0; count < kCount; ++count)
            bareSender.Send(bytes);
        Require(bareDone.Wait(kWaitLimitMs) == WAIT_OBJECT_0, "bare bytes not delivered");
    };

    const double ratio =
        CompareTimes({"messages", kCount, runMessages}, {"bare stream", kCount, runBare});
    receiver->RemoveCallback(counter, 0);
    return ratio;
});

}  // namespace
}  // namespace Benchmarks
