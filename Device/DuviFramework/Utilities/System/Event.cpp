#include "DuviFramework/Utilities/System/Event.h"

namespace Duvi {

Event::Event(bool autoReset) : mHandle(CreateEventW(nullptr, !autoReset, FALSE, nullptr)) {}

bool Event::Set() {
    return SetEvent(mHandle.Get());
}

bool Event::Reset() {
    return ResetEvent(mHandle.Get());
}

u32 Event::Wait(u32 timeoutMs) {
    ++mWaiters;
    const u32 result = WaitForSingleObject(mHandle.Get(), timeoutMs);
    --mWaiters;
    return result;
}

}  // namespace Duvi
