#pragma once

#include "DuviFramework/Utilities/System/RegistryKey.h"

// For LRegistryKey's own source files.

namespace Duvi {

/// Locks a key and keeps it open for one operation. It is false when the key wouldn't open. Guards
/// nest: only the one that opened the key closes it.
class LRegistryKey::QueryGuard {
public:
    explicit QueryGuard(const LRegistryKey& key) : QueryGuard(key, true) {}

    ~QueryGuard() {
        if (!mWasOpen)
            mOwner.mKey.Reset();
    }

    explicit operator bool() const { return static_cast<bool>(mOwner.mKey); }

protected:
    QueryGuard(const LRegistryKey& key, bool readOnly)
        : mLock(&key.mMutex), mOwner(key), mWasOpen(key.mKey) {
        if (!mWasOpen)
            key.mKey = key.OpenHandle(key.mPath, readOnly);
    }

private:
    const Mutex::ScopedLock mLock;
    const LRegistryKey& mOwner;
    const bool mWasOpen;
};

/// The same for writing, which creates a missing key.
class LRegistryKey::WriteGuard : public QueryGuard {
public:
    explicit WriteGuard(LRegistryKey& key) : QueryGuard(key, false) {}
};

constexpr i32 ResultOfStatus(LSTATUS status) {
    return status == ERROR_SUCCESS ? 0 : E_FAIL;
}

}  // namespace Duvi
