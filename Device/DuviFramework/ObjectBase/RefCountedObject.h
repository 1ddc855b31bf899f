#pragma once

#include <atomic>

#include "DuviFramework/ObjectBase/Stringable.h"
#include "DuviFramework/ObjectBase/Types.h"

namespace Duvi {

class Mutex;

template <class T, class P = T*>
class ConstRCPtr;

/// The base, usually virtual, of every object that has several owners. It is born on the heap with
/// no reference, and destroyed by the Release that drops the last, on whichever thread that is.
/// Hold it through the pointers of RCPtr.h.
///
/// An owner whose children point back at it would never reach zero. It declares those references
/// internal, and is asked to break them when the last reference from outside goes.
class LRefCountedObject : public IUndoable {
public:
    /// Names the object's class, unless overridden.
    WideString ToString() const override;

    /// Throws a logic error, unless overridden.
    void Undo() override;

    virtual bool IsSame(const LRefCountedObject* other) const { return other == this; }

    /// Both return the new count and are safe from any thread.
    virtual i32 AddRef();
    virtual i32 Release();

    /// Runs inside the Release of the last outside reference, while internal ones remain. An
    /// override makes the children let go, and must not throw. Returns 0 when only the reference
    /// being released is left, else E_FAIL.
    virtual i32 ReleaseInternalReferences();

    /// An independent copy, which starts shareable. Throws a logic error, unless overridden.
    virtual ConstRCPtr<LRefCountedObject> CreateCopy() const;

    /// Runs before ReleaseInternalReferences, in objects that called LockOnFinalRelease.
    virtual void OnFinalRelease() {}

    virtual ~LRefCountedObject();

    /// Always throws a domain error: an object's holders can't be assigned.
    LRefCountedObject& operator=(const LRefCountedObject&);

    i32 GetReferenceCount() const { return Counts{mCounts.load()}.GetTotal(); }
    i32 GetInternalReferenceCount() const { return Counts{mCounts.load()}.GetInternal(); }

    /// Declares one of the references internal, after a child has taken it.
    void AddInternalReference() { mCounts.fetch_add(Counts::kOneInternal); }

    /// Takes that declaration back, before the child drops its reference.
    void RemoveInternalReference() { mCounts.fetch_sub(Counts::kOneInternal); }

    bool IsShareable() const { return mShareable; }

    /// An unshareable object keeps its one holder: a further counted pointer gets a copy instead.
    /// Throws a runtime error when asked of an object that already has several holders.
    void SetUnshareable(bool unshareable);

protected:
    LRefCountedObject() = default;

    /// A copy is a new object: it has no holders and is shareable.
    LRefCountedObject(const LRefCountedObject&) : IUndoable() {}

    /// Makes the object lock, under which the final release is then confirmed. For constructors.
    /// A class that hands out new references from a raw pointer does so under this lock, and only
    /// while IsFinalReleaseConfirmed is false.
    void LockOnFinalRelease();
    Mutex* GetObjectLock() const { return mObjectLock; }
    bool IsFinalReleaseConfirmed() const { return mFinalReleaseConfirmed; }

private:
    // Both counts share a word, so that a release judges and lowers them in one atomic step.
    struct Counts {
        static constexpr u64 kOneInternal = u64{1} << 32;

        i32 GetTotal() const { return static_cast<i32>(word); }
        i32 GetInternal() const { return static_cast<i32>(word >> 32); }
        bool HasOneOutsideReference() const { return GetTotal() - GetInternal() == 1; }

        u64 word;
    };

    i32 ReleaseLastOutsideReference();
    bool ConfirmFinalRelease();
    i32 FinishRelease(Counts before);

    std::atomic<u64> mCounts = 0;
    Mutex* mObjectLock = nullptr;
    std::atomic<bool> mFinalReleaseConfirmed = false;
    std::atomic<bool> mReleaseGuard = false;
    bool mShareable = true;
};

}  // namespace Duvi
