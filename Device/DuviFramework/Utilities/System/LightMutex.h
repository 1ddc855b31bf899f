#pragma once

#include <atomic>

#include "DuviFramework/ObjectBase/ScopedLock.h"
#include "DuviFramework/Utilities/System/Event.h"
#include "DuviFramework/Utilities/System/Loader.h"

namespace Duvi {

/// A lock for short regions, which calls the kernel only when threads meet. It isn't fair and isn't
/// recursive: a holder that locks again blocks for ever. At process exit, the one thread that is
/// left takes the lock over from a holder that the system has ended.
class LightMutex {
public:
    using ScopedLock = ScopedLockT<LightMutex>;

    void Lock() {
        if (mState.exchange(State::kHeld) == State::kFree)
            return;
        // Whoever gets the lock here can't know whether others still wait, so it assumes they do.
        while (mState.exchange(State::kContended) != State::kFree && !IsProcessExiting())
            mEvent.Wait(INFINITE);
    }

    void Unlock() {
        if (mState.exchange(State::kFree) == State::kContended)
            mEvent.Set();
    }

private:
    enum class State : u32 { kFree = 0, kHeld = 1, kContended = 2 };

    std::atomic<State> mState = State::kFree;
    Event mEvent{true};
};

}  // namespace Duvi
