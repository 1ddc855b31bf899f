#include "DuviFramework/Utilities/System/EventPool.h"

namespace Duvi {

EventPool::EventPool(u32 count) : mEvents(count) {
    for (RCPtr<LEvent>& event : mEvents) {
        event = MakeRC<LEvent>();
        mHandles.push_back(event->GetHandle());
    }
}

i32 EventPool::Wait(u32 timeoutMs) {
    const u32 index = WaitForMultipleObjects(GetCount(), mHandles.data(), FALSE, timeoutMs);
    return index < GetCount() && index < kMaxCount ? static_cast<i32>(index) : -1;
}

}  // namespace Duvi
