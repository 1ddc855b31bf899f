#pragma once

#include "Vozureru/Common/Integers.h"

/// Every request, reply and notification is a frame: this header, then one serialised variant.
/// LDeviceBase reads and writes them.
enum class FrameKind : u32 {
    /// A set, a reply or a notification. Nothing answers it.
    kValues = 0,
    /// Answered by notifications, if at all.
    kOneWayRequest = 1,
    /// Answered by exactly one frame of values.
    kRequest = 2,
    /// What a reader reports before it has seen a valid kind.
    kNone = 3,
};

struct FrameHeader {
    /// Of the whole frame, this header included.
    u32 totalLength;
    FrameKind kind;
    /// A parameter id, or one of the three codes below.
    i32 code;
};

static_assert(sizeof(FrameHeader) == 12);

/// No shorter frame is read.
inline constexpr u32 kMinFrameLength = 16;

inline constexpr i32 kNoCode = -1;
inline constexpr i32 kRangesCode = -5;
inline constexpr i32 kSetOrNotifyCode = -6;
inline constexpr i32 kValuesCode = -7;

/// The system parameters, which every device answers.
inline constexpr i32 kConnectionTokenParam = -3;
inline constexpr i32 kHandshakeParam = -4;
inline constexpr i32 kDeviceNameParam = -8;
inline constexpr i32 kVendorNameParam = -9;
inline constexpr i32 kProductNameParam = -10;
