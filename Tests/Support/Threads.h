#pragma once

#include <functional>

#include "DuviFramework/ObjectBase/Types.h"

namespace Support {

/// How long a test waits for something that must happen. Only a failing test waits it out, so it is
/// long enough for a loaded, emulated machine.
inline constexpr Duvi::u32 kWaitLimitMs = 60'000;

/// Polls `condition` until it holds. Returns false when the limit passes first.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& condition,
                             Duvi::u32 limitMs = kWaitLimitMs);

/// Calls `work` with each index below `count`, each on its own thread. The calls begin together,
/// and have all ended on return. An exception from one of them is thrown again here.
void RunOnThreads(int count, const std::function<void(int index)>& work);

/// Runs `work` on a thread of its own whose stack holds `stackBytes`, and returns when it has
/// ended. An exception from it is thrown again here, and so is a runtime error when the thread
/// ended without returning from `work`, as an overflow of its stack may end it.
void RunWithStackOf(Duvi::u32 stackBytes, const std::function<void()>& work);

}  // namespace Support
