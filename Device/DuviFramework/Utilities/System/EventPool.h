#pragma once

#include <windows.h>

#include <vector>

#include "DuviFramework/Utilities/Storage/RCPtrArray.h"
#include "DuviFramework/Utilities/System/Event.h"

namespace Duvi {

/// Lets a thread sleep until one of several numbered events is set. Safe to use from any thread.
class EventPool {
public:
    /// The most events that Windows can wait on at once. A larger pool's Wait fails.
    static constexpr u32 kMaxCount = MAXIMUM_WAIT_OBJECTS;

    explicit EventPool(u32 count);
    virtual ~EventPool() = default;

    u32 GetCount() const { return mEvents.GetCount(); }

    /// `index` must be below the count.
    const RCPtr<LEvent>& GetEvent(u32 index) { return mEvents.At(index); }

    /// Resets the first event that is set and returns its index, or -1 on time-out or failure.
    i32 Wait(u32 timeoutMs);

private:
    RCPtrArray<LEvent, 1, 0> mEvents;
    std::vector<HANDLE> mHandles;
};

}  // namespace Duvi
