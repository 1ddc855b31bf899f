#pragma once

#include <windows.h>

#include <atomic>

#include "DuviFramework/ObjectBase/RefCountedObject.h"
#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/ObjectBase/Wrapper.h"

namespace Duvi {

/// A Windows event that starts unsignalled and counts the threads waiting on it. Safe to use from
/// any thread. When Windows gave no event, Set and Reset return false and Wait fails at once.
class Event {
public:
    /// An auto-reset event wakes one waiter for each Set; any other stays set until Reset.
    explicit Event(bool autoReset);
    virtual ~Event() = default;

    bool Set();
    bool Reset();

    /// Returns WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
    /// INFINITE waits without limit.
    u32 Wait(u32 timeoutMs);

    HANDLE GetHandle() const { return mHandle.Get(); }
    i32 GetWaiterCount() const { return mWaiters; }
    bool HasWaiters() const { return GetWaiterCount() != 0; }

private:
    const UniqueHandle mHandle;
    std::atomic<i32> mWaiters = 0;
};

/// A counted event. It is always auto-reset, whatever the constructor is told.
class LEvent : public virtual LRefCountedObject {
public:
    explicit LEvent(bool /*autoReset*/ = true) {}

    bool Set() { return mEvent.Set(); }
    bool Reset() { return mEvent.Reset(); }
    u32 Wait(u32 timeoutMs) { return mEvent.Wait(timeoutMs); }
    HANDLE GetHandle() const { return mEvent.GetHandle(); }
    i32 GetWaiterCount() const { return mEvent.GetWaiterCount(); }

private:
    Event mEvent{true};
};

/// Says that something has finished: once set, it lets every waiter pass until it is reset.
class TrafficLight : private Event {
public:
    TrafficLight() : Event(false) {}

    void Set() { Event::Set(); }
    void Reset() { Event::Reset(); }
    using Event::GetHandle;
    using Event::Wait;

    /// A failed wait counts as set, so that nobody polls a broken light for ever.
    bool TryWait() { return Wait(0) != WAIT_TIMEOUT; }
};

using LTrafficLight = LWrapper<TrafficLight, LRefCountedObject>;

}  // namespace Duvi
