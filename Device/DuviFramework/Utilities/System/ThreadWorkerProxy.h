#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <typeinfo>
#include <utility>

#include "DuviFramework/ObjectBase/TypeName.h"
#include "DuviFramework/Utilities/Storage/StringT.h"
#include "DuviFramework/Utilities/System/ThreadWorker.h"

namespace Duvi {

/// Makes a job of one method of a counted `T`, and holds the object until ReleaseTarget. One
/// thread at a time may run it.
template <class T>
class LThreadWorkerProxy : public LThreadWorker {
public:
    /// A member function of T that takes the job's parameter. Its result is dropped.
    using Member = std::function<void(T&, const RCPtr<LRefCountedObject>&)>;

    LThreadWorkerProxy(const RCPtr<T>& target, Member member, const WideString& name = {})
        : mMember(std::move(member)), mTarget(target), mName(name) {}

    /// Holds a further reference to the target during the call. That may turn out to be the last
    /// one from outside; it is dropped on this thread, when ReleaseTarget no longer refuses.
    u32 Run(const RCPtr<LRefCountedObject>& param) override {
        if (const RCPtr<T> target = mTarget) {
            mRunningThreadId = GetCurrentThreadId();
            mMember(*target, param);
            mRunningThreadId = 0;
        }
        return 0;
    }

    /// Drops the target, except from inside the member function. Returns whether it is gone.
    virtual bool ReleaseTarget() {
        if (mRunningThreadId == GetCurrentThreadId())
            return !mTarget;
        mTarget = nullptr;
        return true;
    }

    /// The name, or the class's when there is none.
    WideString ToString() const override {
        return mName.IsEmpty() ? WideString(GetTypeName(typeid(*this)).c_str()) : mName;
    }

private:
    std::atomic<DWORD> mRunningThreadId = 0;
    const Member mMember;
    AtomicRCPtr<T> mTarget;
    const WideString mName;
};

}  // namespace Duvi
