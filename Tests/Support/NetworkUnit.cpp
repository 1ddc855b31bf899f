#include "Support/NetworkUnit.h"

#include <algorithm>
#include <array>
#include <deque>
#include <random>
#include <stdexcept>

using Duvi::u32;

namespace Support {
namespace {

using Wire::Message;

constexpr std::size_t kMaxPayload = 8140;
constexpr u32 kTickMs = 10;
constexpr u32 kRetransmitMs = 40;
constexpr int kDatagramsPerRetransmission = 8;

// One direction of a bad network.
class FaultyPath {
public:
    void SetFaults(const NetworkUnit::Faults& faults) {
        mFaults = faults;
        mRandom.seed(faults.seed);
    }

    // What comes out at the far end when `datagram` goes in.
    std::vector<Bytes> Carry(const Bytes& datagram) {
        if (Happens(mFaults.lost))
            return {};
        if (Happens(mFaults.reordered)) {
            mOvertaken.push_back(datagram);
            return {};
        }
        std::vector<Bytes> out = std::exchange(mOvertaken, {});
        out.insert(out.begin(), Happens(mFaults.repeated) ? 2 : 1, datagram);
        return out;
    }

private:
    bool Happens(u32 percent) { return mRandom() % 100 < percent; }

    NetworkUnit::Faults mFaults;
    std::mt19937 mRandom;
    std::vector<Bytes> mOvertaken;
};

// The frames of a batch, from the oldest to the newest.
std::deque<Bytes> SplitBatch(const Message& batch) {
    std::deque<Bytes> frames;
    Bytes rest = batch.payload;
    for (u32 index = 0; index < batch.batchCount; ++index) {
        const auto end = rest.begin() + std::min<std::size_t>(Wire::WordAt(rest, 0), rest.size());
        frames.emplace_front(rest.begin(), end);
        rest.erase(rest.begin(), end);
    }
    frames.push_front(rest);
    return frames;
}

}  // namespace

class NetworkUnit::Client {
public:
    Client(NetworkUnit& unit, PlainSocket stream) : tcp(std::move(stream)), mUnit(unit) {}

    // False when the client has gone.
    bool Serve(fd_set& readable) {
        if (udp && FD_ISSET(udp.Get(), &readable))
            ReadDatagram();
        if (FD_ISSET(tcp.Get(), &readable) && !ReadStream())
            return false;
        for (Channel& channel : mChannels) {
            if (GetTickCount() - channel.transmitTime > kRetransmitMs)
                Retransmit(channel);
        }
        return true;
    }

    void Send(u32 number, const std::vector<Bytes>& payloads) {
        Channel& channel = mChannels.at(number);
        const std::size_t first = channel.queue.size();
        for (const Bytes& payload : payloads) {
            if (udp && number < 2)
                Enqueue(number, payload);
            else
                tcp.Send(Wire::Encode({number, channel.nextToSend++, payload}));
        }
        for (std::size_t next = first; next < channel.queue.size();)
            next = TransmitFrom(channel, next);
        if (first == 0)
            channel.transmitTime = GetTickCount();
    }

    bool IsDrained() const {
        return std::ranges::all_of(mChannels, [](const Channel& c) { return c.queue.empty(); });
    }

    PlainSocket tcp;
    PlainSocket udp;
    FaultyPath inward;
    FaultyPath outward;

private:
    struct Channel {
        u32 nextToSend = 0;
        u32 nextToReceive = 0;
        std::deque<Message> queue;
        DWORD transmitTime = 0;
        Bytes joined;
    };

    bool ReadStream() {
        const Bytes bytes = tcp.Receive();
        mStream.insert(mStream.end(), bytes.begin(), bytes.end());
        mGreeted = mGreeted || TakeHello();
        while (const auto message = mGreeted ? Wire::TakeMessage(mStream) : std::nullopt)
            OnStreamMessage(*message);
        return !bytes.empty();
    }

    bool TakeHello() {
        if (mStream.size() >= 16 && Bytes(mStream.begin(), mStream.begin() + 16) == Wire::Probe()) {
            mStream.erase(mStream.begin(), mStream.begin() + 16);
            return true;
        }
        if (mStream.size() < 18)
            return false;
        const auto port = static_cast<Duvi::u16>(mStream[16] | mStream[17] << 8);
        if (std::exchange(mStream, {}) != Wire::PortExchange(port))
            throw std::runtime_error("malformed hello");
        udp = PlainSocket::Udp();
        udp.Connect(port);
        tcp.Send(Wire::PortExchange(udp.GetPort()));
        return true;
    }

    void OnStreamMessage(const Message& message) {
        if (message.channel < 5)
            return Handle(message.channel, message.payload);
        Channel& channel = mChannels.at(Wire::WordAt(message.payload, 0));
        const u32 sequence = Wire::WordAt(message.payload, 4);
        if (message.channel == 6)
            return Retransmit(channel);
        std::erase_if(channel.queue, [&](const Message& m) { return m.sequence <= sequence; });
    }

    void ReadDatagram() {
        for (Bytes& datagram : inward.Carry(udp.Receive())) {
            if (const auto message = Wire::TakeMessage(datagram))
                OnDatagram(*message);
        }
    }

    void OnDatagram(const Message& message) {
        if (message.payload.size() > kMaxPayload)
            throw std::runtime_error("oversized datagram");
        Channel& channel = mChannels.at(message.channel);
        u32 sequence = message.sequence - message.batchCount;
        if (sequence > channel.nextToReceive)
            return tcp.Send(Encode(Wire::ResendRequest(message.channel, channel.nextToReceive)));

        for (const Bytes& part : SplitBatch(message)) {
            if (sequence++ != channel.nextToReceive)
                continue;
            ++channel.nextToReceive;
            channel.joined.insert(channel.joined.end(), part.begin(), part.end());
            if (message.fragmentIndex + 1 == message.fragmentCount)
                Handle(message.channel, std::exchange(channel.joined, {}));
        }
        tcp.Send(Encode(Wire::Acknowledgement(message.channel, channel.nextToReceive - 1)));
    }

    void Handle(u32 channel, const Bytes& payload) {
        if (channel == 2) {
            ++mUnit.mPingCount;
            Send(4, {Bytes()});
        } else if (const Bytes answer = mUnit.mHandler(channel, payload); !answer.empty()) {
            Send(channel, {answer});
        }
    }

    void Enqueue(u32 number, const Bytes& payload) {
        Channel& channel = mChannels.at(number);
        const auto count = static_cast<u32>((payload.size() + kMaxPayload - 1) / kMaxPayload);
        for (u32 index = 0; index < count; ++index) {
            const Bytes part(payload.begin() + index * kMaxPayload,
                             payload.begin() + std::min((index + 1) * kMaxPayload, payload.size()));
            channel.queue.push_back({number, channel.nextToSend++, part, 0, count, index});
        }
    }

    // Sends one datagram, and returns the index of the first message that it doesn't hold.
    std::size_t TransmitFrom(const Channel& channel, std::size_t index) {
        Message batch = channel.queue[index++];
        for (; index < channel.queue.size() && batch.fragmentCount == 1; ++index) {
            const Message& newer = channel.queue[index];
            if (newer.fragmentCount > 1 ||
                batch.payload.size() + newer.payload.size() > kMaxPayload)
                break;
            batch.payload.insert(batch.payload.begin(), newer.payload.begin(), newer.payload.end());
            batch.sequence = newer.sequence;
            ++batch.batchCount;
        }
        for (const Bytes& datagram : outward.Carry(Wire::Encode(batch)))
            udp.Send(datagram);
        return index;
    }

    void Retransmit(Channel& channel) {
        std::size_t next = 0;
        for (int sent = 0; sent < kDatagramsPerRetransmission && next < channel.queue.size();
             ++sent)
            next = TransmitFrom(channel, next);
        channel.transmitTime = GetTickCount();
    }

    NetworkUnit& mUnit;
    bool mGreeted = false;
    Bytes mStream;
    std::array<Channel, 5> mChannels;
};

NetworkUnit::NetworkUnit(Handler handler)
    : mHandler(std::move(handler)), mThread([this] { Run(); }) {}

NetworkUnit::~NetworkUnit() {
    Vanish();
}

void NetworkUnit::SetFaults(const Faults& faults) {
    const Duvi::Mutex::ScopedLock lock(&mLock);
    Client& client = GetNewestClient();
    client.inward.SetFaults(faults);
    client.outward.SetFaults({faults.lost, faults.repeated, faults.reordered, ~faults.seed});
}

void NetworkUnit::SendTogether(u32 channel, const std::vector<Bytes>& payloads) {
    const Duvi::Mutex::ScopedLock lock(&mLock);
    GetNewestClient().Send(channel, payloads);
}

bool NetworkUnit::IsDrained() {
    const Duvi::Mutex::ScopedLock lock(&mLock);
    return std::ranges::all_of(mClients, &Client::IsDrained);
}

void NetworkUnit::Vanish() {
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    const Duvi::Mutex::ScopedLock lock(&mLock);
    mClients.clear();
    mListener = {};
}

void NetworkUnit::StopListening() {
    // The unit's thread closes the socket, since it may be waiting on it.
    mListening = false;
    const bool closed = WaitUntil([this] {
        const Duvi::Mutex::ScopedLock lock(&mLock);
        return !mListener;
    });
    if (!closed)
        throw std::runtime_error("the unit is stuck");
}

int NetworkUnit::GetClientCount() {
    const Duvi::Mutex::ScopedLock lock(&mLock);
    return static_cast<int>(mClients.size());
}

void NetworkUnit::Run() {
    while (!mStop) {
        fd_set readable = GetSockets();
        timeval tick{0, kTickMs * 1000};
        if (readable.fd_count == 0)
            Sleep(kTickMs);
        else if (select(0, &readable, nullptr, nullptr, &tick) >= 0)
            Serve(readable);
    }
}

fd_set NetworkUnit::GetSockets() {
    const Duvi::Mutex::ScopedLock lock(&mLock);
    if (!mListening)
        mListener = {};
    fd_set sockets{};
    const auto add = [&](const PlainSocket& socket) {
        if (socket)
            FD_SET(socket.Get(), &sockets);
    };
    add(mListener);
    for (const Client& client : mClients) {
        add(client.tcp);
        add(client.udp);
    }
    return sockets;
}

void NetworkUnit::Serve(fd_set& readable) {
    const Duvi::Mutex::ScopedLock lock(&mLock);
    mClients.remove_if([&](Client& client) { return !client.Serve(readable); });
    if (mListener && FD_ISSET(mListener.Get(), &readable)) {
        mClients.emplace_front(*this, mListener.Accept());
        ++mAcceptedCount;
    }
}

NetworkUnit::Client& NetworkUnit::GetNewestClient() {
    const auto client = std::ranges::find_if(mClients, [](Client& c) { return !!c.udp; });
    if (client == mClients.end())
        throw std::runtime_error("the unit has no client");
    return *client;
}

}  // namespace Support
