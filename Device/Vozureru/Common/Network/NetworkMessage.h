#pragma once

// The transport's wire format. Every message is a header and a payload; all numbers are
// little-endian.

#include <array>
#include <vector>

#include "DuviFramework/Utilities/Storage/ByteReader.h"
#include "Vozureru/Common/Integers.h"

enum NetworkChannel : u32 {
    kNotificationChannel = 0,
    kRequestChannel = 1,
    kPingChannel = 2,
    kIdentityChannel = 3,
    kPongChannel = 4,
    kAcknowledgeChannel = 5,
    kResendChannel = 6,
};

inline constexpr u32 kChannelCount = 7;

/// Channels below this one travel by UDP where a connection has it, and are then made reliable.
inline constexpr u32 kReliableChannelCount = 2;

/// The most that a header may announce, and that fragments may add up to.
inline constexpr u32 kMaxNetworkMessageSize = 16 * 1024 * 1024;

struct NetworkMessageHeader {
    static constexpr std::array<u8, 16> kMagic = {0x13, 0xE1, 0x5C, 0x78, 0x28, 0x1E, 0xB6, 0x42,
                                                  0xB3, 0x3D, 0x69, 0x0F, 0x16, 0xE3, 0x5C, 0x7E};
    static constexpr u32 kVersion = 2;
    static constexpr u32 kSize = 52;
    static constexpr u32 kMaxExtendedSize = 8192;

    /// The header of a message that is neither split nor batched.
    static NetworkMessageHeader Make(u32 channel, u32 sequence, u32 payloadSize);

    /// Whether a message can begin with this. The channel takes no part.
    bool IsValid() const;
    bool IsFragment() const { return fragmentCount > 1; }

    std::array<u8, 16> magic = kMagic;
    u32 totalLength = kSize;
    u32 headerLength = kSize;
    u32 version = kVersion;
    /// Not 0 when the header may be longer than this structure.
    u32 extensionFlag = 0;
    u32 channel = 0;
    u32 sequence = 0;
    /// How many older messages follow the first in the payload, from the newest to the oldest.
    u32 batchCount = 0;
    /// 1 for a whole message on a reliable channel, and 0 on any other channel.
    u32 fragmentCount = 0;
    u32 fragmentIndex = 0;
};

static_assert(sizeof(NetworkMessageHeader) == NetworkMessageHeader::kSize);

/// The payload on the two control channels. An acknowledgement names the last message that came in
/// order, and a resend request the first that is missing.
struct NetworkControl {
    u32 channel;
    u32 sequence;
};

static_assert(sizeof(NetworkControl) == 8);

/// A message whose payload is borrowed.
struct NetworkMessageView {
    NetworkMessageHeader header;
    Duvi::ByteSpan payload;
};

/// How far `sequence` lies after `other`; negative when it lies before. Right across a wrap too.
constexpr i32 SequenceDistance(u32 sequence, u32 other) {
    return static_cast<i32>(sequence - other);
}

/// The number before a channel's first.
inline constexpr u32 kNoSequence = 0xFFFFFFFF;

/// Units read datagrams into 8192 bytes, header included.
inline constexpr u32 kMaxDatagramPayload = 8192 - NetworkMessageHeader::kSize;

/// Cuts a payload into as few datagrams as hold it. The parts are equal, but for the remainder,
/// which goes to the first ones that have room.
std::vector<Duvi::ByteSpan> SplitIntoFragments(Duvi::ByteSpan payload);
