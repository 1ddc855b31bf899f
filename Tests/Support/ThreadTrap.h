#pragma once

#include <windows.h>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/System/Event.h"

namespace Support {

/// Holds the thread that enters it for good, as a routine that ignores every request to stop would
/// hold it, so that a test can see what its owner does about that. For one thread.
class ThreadTrap {
public:
    /// The calling thread stays here until it is terminated.
    [[noreturn]] void Enter();

    /// Waits, for the time that a test waits for what must happen, until a thread is inside.
    [[nodiscard]] bool AwaitEntry();

    /// How the thread ended, or STILL_ACTIVE while it lives. Lets go of the thread, since a trap
    /// inside an object that the thread holds is never destroyed.
    DWORD TakeExitCode();

private:
    Duvi::UniqueHandle mThread;
    Duvi::TrafficLight mEntered;
};

}  // namespace Support
