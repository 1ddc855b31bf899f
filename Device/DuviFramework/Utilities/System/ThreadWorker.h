#pragma once

#include "DuviFramework/ObjectBase/RCPtr.h"

namespace Duvi {

/// A job for a threader or a thread pool, which holds it while it runs.
class LThreadWorker : public virtual LRefCountedObject {
public:
    /// Must not throw: there is nobody on the thread to catch it.
    virtual u32 Run(const RCPtr<LRefCountedObject>& param) = 0;

    /// An LEventGatedThreader calls these on its thread, before the first Run and after the last.
    virtual void OnThreadStart() {}
    virtual void OnThreadEnd() {}
};

}  // namespace Duvi
