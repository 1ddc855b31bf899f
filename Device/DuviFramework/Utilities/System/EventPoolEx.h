#pragma once

#include <windows.h>

#include <atomic>

#include "DuviFramework/Utilities/Storage/ArrayBuffer.h"
#include "DuviFramework/Utilities/Storage/RCPtrArray.h"
#include "DuviFramework/Utilities/System/Event.h"
#include "DuviFramework/Utilities/System/ThreadOwnerBase.h"

namespace Duvi {

/// Turns events into callbacks, which it makes on its own thread. Event 0 is the pool's control
/// event; the user's follow in the order they were added.
///
/// While one thread adds or removes an event, no other may use the pool. The callback may destroy
/// the pool, but can't add or remove.
class LEventPoolEx : private virtual LRefCountedObject, private ThreadOwnerBase {
public:
    using Callback = void(__cdecl*)(void* context, const RCPtr<LEvent>& event);

    LEventPoolEx(Callback callback, void* context);
    ~LEventPoolEx() override;

    /// Returns a new auto-reset event, or null when there are 64 or the pool's thread has ended.
    /// Under the loader lock it is also null when that thread has yet to begin.
    RCPtr<LEvent> AddEvent();

    /// Removes `event` once its last waiter has left. Returns 0, E_INVALIDARG when it isn't one of
    /// the user's events, or E_FAIL when the pool's thread has ended.
    i32 RemoveEvent(const RCPtr<LEvent>& event);

    /// False for an index that has no event.
    bool SetEvent(u32 index);

private:
    static constexpr u32 kControlIndex = 0;
    static constexpr i32 kNothingPending = -1;

    u32 Run() override;
    void NotifyStop() override;

    bool CanServeChange() const;
    bool RequestChange(u32 index);
    void ApplyPendingChange();
    void AppendEvent(const RCPtr<LEvent>& event);

    const RCPtr<LEvent> mControl = MakeRC<LEvent>();
    // Only the pool's thread changes these two, so they never change under its wait.
    RCPtrArray<LEvent, 1, 0> mEvents;
    ArrayBuffer<HANDLE, 1, 0> mHandles;
    const Callback mCallback;
    void* const mContext;
    // The index of the event to remove, or the count to have one added.
    std::atomic<i32> mPending = kNothingPending;
    std::atomic<bool> mHasBegun = false;
};

}  // namespace Duvi
