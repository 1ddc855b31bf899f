#pragma once

#include <atomic>
#include <type_traits>

#include "DuviFramework/ObjectBase/Stringable.h"
#include "DuviFramework/ObjectBase/Types.h"

namespace Duvi {

class Mutex;

template <class T, class P = T*>
class ConstRCPtr;

namespace Detail {
struct DirectCounting;
}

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
    /// override makes the children let go, and must not throw. The releases that it causes only
    /// count down, so here a child may let go before its declaration is taken back. Returns 0 when
    /// only the reference being released is left, else E_FAIL.
    virtual i32 ReleaseInternalReferences();

    /// An independent copy, which starts shareable. Throws a logic error, unless overridden.
    virtual ConstRCPtr<LRefCountedObject> CreateCopy() const;

    /// Runs before ReleaseInternalReferences, in objects that called LockOnFinalRelease.
    virtual void OnFinalRelease() {}

    virtual ~LRefCountedObject();

    /// Always throws a domain error: an object's holders can't be assigned.
    LRefCountedObject& operator=(const LRefCountedObject&);

    i32 GetReferenceCount() const { return ToCount(mCount); }
    i32 GetInternalReferenceCount() const { return mInternalCount; }

    /// Declares one of the references internal, after a child has taken it.
    void AddInternalReference();

    /// Takes that declaration back, before the child drops its reference; inside
    /// ReleaseInternalReferences either order is safe.
    void RemoveInternalReference();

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
    // Set in mCount, for good, once the last outside reference is of interest. Most objects never
    // get it, and pay for one counter only.
    static constexpr u32 kWatched = 1u << 31;
    // Keeps mOutsideCount far from 1 until the references from before the watch are added to it.
    static constexpr i32 kNotYetCounted = 1 << 30;

    static i32 ToCount(u32 word) { return static_cast<i32>(word & ~kWatched); }

    friend struct Detail::DirectCounting;

    // The counting of AddRef and Release, inline for holders that know that no override applies.
    i32 CountAddRef() {
        const u32 word = mCount++;
        if (word & kWatched) [[unlikely]]
            ++mOutsideCount;
        return ToCount(word) + 1;
    }
    i32 CountRelease() {
        u32 word = mCount.load();
        while (!(word & kWatched)) {
            if (mCount.compare_exchange_weak(word, word - 1)) {
                if (ToCount(word) == 1) [[unlikely]]
                    return Destroy();
                return ToCount(word) - 1;
            }
        }
        return ReleaseWatched();
    }

    void WatchOutsideReferences();
    i32 ReleaseWatched();
    void DropOutsideReference();
    bool RunFinalReleaseHooks();
    bool ConfirmFinalRelease();
    i32 FinishRelease(u32 wordBefore);
    i32 Destroy();

    std::atomic<u32> mCount = 0;
    std::atomic<i32> mInternalCount = 0;
    // The difference of those two in a word of its own, to be judged and lowered in one step.
    std::atomic<i32> mOutsideCount = kNotYetCounted;
    Mutex* mObjectLock = nullptr;
    std::atomic<bool> mFinalReleaseConfirmed = false;
    std::atomic<bool> mReleaseGuard = false;
    bool mShareable = true;
};

namespace Detail {

// GCC gives the function that a virtual call on an object reaches, and the one that a class itself
// defines; no other compiler builds this framework's hosts.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"

/// Takes and drops references as the virtual AddRef and Release do. An indirect call costs more
/// than all the counting, and far more on a core that another thread shares, so where the call
/// would reach the base's own counting, the counting is done inline. Any override is still called,
/// and so is the base of an object from another module, whose copy of the base is another function.
struct DirectCounting {
    template <class T>
    static i32 AddRef(T* object) {
        if constexpr (std::is_base_of_v<LRefCountedObject, T>) {
            LRefCountedObject* const base = object;
            if ((Count)(base->*&LRefCountedObject::AddRef) == (Count)(&LRefCountedObject::AddRef))
                return base->CountAddRef();
        }
        return object->AddRef();
    }

    template <class T>
    static i32 Release(T* object) {
        if constexpr (std::is_base_of_v<LRefCountedObject, T>) {
            LRefCountedObject* const base = object;
            if ((Count)(base->*&LRefCountedObject::Release) == (Count)(&LRefCountedObject::Release))
                return base->CountRelease();
        }
        return object->Release();
    }

private:
    using Count = i32 (*)(LRefCountedObject*);
};

#pragma GCC diagnostic pop

}  // namespace Detail

}  // namespace Duvi
