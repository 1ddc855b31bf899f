#pragma once

namespace Duvi {

/// Holds a lock for a scope. A null lock is allowed, for objects whose lock is optional.
template <class Lockable>
class [[nodiscard]] ScopedLockT {
public:
    explicit ScopedLockT(Lockable* lock) : mLock(lock) {
        if (mLock)
            mLock->Lock();
    }

    ~ScopedLockT() {
        if (mLock)
            mLock->Unlock();
    }

    ScopedLockT(const ScopedLockT&) = delete;
    ScopedLockT& operator=(const ScopedLockT&) = delete;

private:
    Lockable* const mLock;
};

}  // namespace Duvi
