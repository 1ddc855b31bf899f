#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Vozureru/MulticastDNS/Record.h"

namespace MulticastDNS {

/// Ticks of a clock that never goes back.
using Time = i64;
constexpr Time kOneSecond = 1000;

constexpr u16 kPort = 5353;

enum Status : i32 {
    kNoError = 0,
    kNetworkError = -1,
    kNotRunning = -2,
    kBadName = -3,
    kQuestionInUse = -4,
};

struct NetworkInterface {
    InterfaceId id = kAnyInterface;
    bool hasIPv6Address = false;
};

/// A datagram that was sent to the multicast group.
struct Datagram {
    /// Valid until the next poll.
    Duvi::ByteSpan bytes;
    u16 sourcePort = 0;
    InterfaceId interfaceId = kAnyInterface;
};

/// All that the responder needs of the system: the clock, the network and a log.
///
/// Every call but Poll() is made under the responder's lock. Poll() runs beside them on the event
/// loop's thread, though never beside Open() or Close().
class Platform {
public:
    virtual ~Platform() = default;

    [[nodiscard]] virtual Status Open() = 0;
    virtual void Close() = 0;

    /// Joins the multicast group on the interfaces that are up now, and lists them.
    virtual std::vector<NetworkInterface> JoinInterfaces() = 0;

    /// Sends to the group. A packet that can't be sent counts as lost on the way.
    virtual void Send(InterfaceId interfaceId, Duvi::ByteSpan packet) = 0;

    /// Waits for one datagram, a Wake() or the time-out; `received` is set only for the first.
    [[nodiscard]] virtual Status Poll(u32 timeoutMs, std::optional<Datagram>& received) = 0;

    /// Ends the current poll, or else the next one.
    virtual void Wake() = 0;

    virtual Time GetTime() = 0;
    virtual void Log(std::string_view line) = 0;
};

/// The real network: one socket in the group 224.0.0.251, on every IPv4 interface but the loopback.
/// Other programs may bind the port too. It discards the log.
std::shared_ptr<Platform> CreateSocketPlatform();

}  // namespace MulticastDNS
