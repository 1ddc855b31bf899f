#pragma once

#include <windows.h>

#include "DuviFramework/ObjectBase/ScopedLock.h"

namespace Duvi {

/// A critical section. The thread that holds it may take it again.
class Mutex {
public:
    using ScopedLock = ScopedLockT<Mutex>;

    Mutex() { InitializeCriticalSection(&mSection); }
    virtual ~Mutex() { DeleteCriticalSection(&mSection); }

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { EnterCriticalSection(&mSection); }
    void Unlock() { LeaveCriticalSection(&mSection); }

private:
    CRITICAL_SECTION mSection;
};

}  // namespace Duvi
