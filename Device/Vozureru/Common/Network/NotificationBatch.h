#pragma once

#include <vector>

#include "Vozureru/Common/DeviceBase.h"

/// Where the frames to be decoded begin in a notification payload, from the oldest to the newest.
///
/// The payload holds the frame with number `sequence`, then `n` older ones. The first is always
/// listed; of the others, those that are newer than `lastSequence`. The list is empty when the
/// first frame isn't whole. It is never longer than the payload has room for, whatever the numbers
/// say.
std::vector<u32> FindNewFrames(const LDeviceBase::Buffer& payload, u32 sequence, i32 n,
                               u32 lastSequence);
