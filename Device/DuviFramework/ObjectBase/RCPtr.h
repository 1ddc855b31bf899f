#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <typeinfo>
#include <utility>

#include "DuviFramework/ObjectBase/PointerHolder.h"
#include "DuviFramework/ObjectBase/RefCountedObject.h"

namespace Duvi {

namespace Detail {
[[noreturn]] void ThrowCopyOfWrongClass(const std::type_info& wanted,
                                        const std::type_info& pointer);
}

/// Holds one reference to an LRefCountedObject, or nothing, and gives read access to it.
///
/// A pointer that would become a second holder of an unshareable object takes a copy of the object
/// instead. Any store may therefore throw what CreateCopy throws; a copy that isn't a T throws a
/// logic error and leaves the pointer null.
///
/// `P` is T* or std::atomic<T*>. The atomic form may be replaced while other threads copy it; a
/// reader must then work on its own copy, since Get() and -> take no reference.
template <class T, class P>
class ConstRCPtr {
public:
    constexpr ConstRCPtr() = default;
    constexpr ConstRCPtr(std::nullptr_t) {}
    explicit ConstRCPtr(T* object) { AddRefAndUnshare(object); }
    ConstRCPtr(const ConstRCPtr& other) { Store(other.mHolder.LoadAndAddRef()); }
    ConstRCPtr(ConstRCPtr&& other) noexcept { Adopt(other.mHolder.Exchange(nullptr)); }

    /// From the other holder form or another class. Null when the object isn't a T.
    template <class U, class Q>
    explicit(!std::convertible_to<U*, T*>) ConstRCPtr(const ConstRCPtr<U, Q>& other) {
        U* const source = other.mHolder.LoadAndAddRef();
        T* const object = dynamic_cast<T*>(source);
        // A failed cast is rare. Counted inline here, it makes GCC warn of a write through a null
        // pointer that no upcast gives.
        if (source && !object)
            source->Release();
        Store(object);
    }

    ~ConstRCPtr() {
        if (T* const object = mHolder.Load())
            Detail::DirectCounting::Release(object);
    }

    ConstRCPtr& operator=(const ConstRCPtr& other) { return Assign(other); }

    template <class Q>
    ConstRCPtr& operator=(const ConstRCPtr<T, Q>& other) {
        return Assign(other);
    }

    ConstRCPtr& operator=(ConstRCPtr&& other) noexcept {
        Adopt(other.mHolder.Exchange(nullptr));
        return *this;
    }

    const T* Get() const { return mHolder.Load(); }
    const T* operator->() const { return Get(); }
    const T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }

    /// Write access, for a holder that knows that no other holder minds.
    T* GetWritable() const { return mHolder.Load(); }

    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

    template <class Q>
    bool operator==(const ConstRCPtr<T, Q>& other) const {
        return Get() == other.Get();
    }

    /// Replaces the object by a private copy when it has other holders, shareable or not.
    void Unshare() {
        const Reference object(mHolder.LoadAndAddRef());
        if (object && object->GetReferenceCount() > 2)  // The holder's reference and this one.
            StoreCopyOf(*object);
    }

protected:
    /// Empties the holder in one step and returns the reference that it had.
    T* Detach() { return mHolder.Exchange(nullptr); }

    /// Holds a reference that was already taken, and drops the previous one afterwards.
    void Adopt(T* object) {
        if (T* const old = mHolder.Exchange(object))
            Detail::DirectCounting::Release(old);
    }

private:
    template <class, class>
    friend class ConstRCPtr;

    struct Releaser {
        void operator()(T* object) const { Detail::DirectCounting::Release(object); }
    };
    using Reference = std::unique_ptr<T, Releaser>;

    template <class Q>
    ConstRCPtr& Assign(const ConstRCPtr<T, Q>& other) {
        if (Get() != other.Get())
            Store(other.mHolder.LoadAndAddRef());
        return *this;
    }

    void AddRefAndUnshare(T* object) {
        if (object)
            Detail::DirectCounting::AddRef(object);
        Store(object);
    }

    // As Adopt, but trades the reference for a copy where the object mustn't be shared.
    void Store(T* object) {
        if (object && !object->IsShareable() && object->GetReferenceCount() > 1) [[unlikely]]
            StoreCopyOf(*Reference(object));
        else
            Adopt(object);
    }

    void StoreCopyOf(const T& object) {
        const ConstRCPtr<LRefCountedObject> copy = object.CreateCopy();
        T* const typedCopy = dynamic_cast<T*>(copy.GetWritable());
        if (typedCopy)
            Detail::DirectCounting::AddRef(typedCopy);
        Adopt(typedCopy);
        if (!typedCopy)
            Detail::ThrowCopyOfWrongClass(typeid(T), typeid(ConstRCPtr));
    }

    Detail::PointerHolder<P> mHolder;
};

/// A ConstRCPtr that gives write access. It adds no data, so one array can show both.
template <class T, class P = T*>
class RCPtr : public ConstRCPtr<T, P> {
    using Base = ConstRCPtr<T, P>;

public:
    constexpr RCPtr() = default;
    constexpr RCPtr(std::nullptr_t) {}
    explicit RCPtr(T* object) : Base(object) {}

    template <class U, class Q>
    explicit(!std::convertible_to<U*, T*>) RCPtr(const RCPtr<U, Q>& other) : Base(other) {}

    template <class U, class Q>
    explicit RCPtr(const ConstRCPtr<U, Q>& other) : Base(other) {}

    template <class Q>
    RCPtr& operator=(const ConstRCPtr<T, Q>& other) {
        Base::operator=(other);
        return *this;
    }

    T* Get() const { return this->GetWritable(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    /// Moves the object out. Of several threads that take from an atomic holder, one gets it.
    [[nodiscard]] RCPtr<T> Take() {
        RCPtr<T> taken;
        taken.Adopt(this->Detach());
        return taken;
    }

private:
    template <class, class>
    friend class RCPtr;
};

template <class T>
using AtomicRCPtr = RCPtr<T, std::atomic<T*>>;

/// Builds a T on the heap and returns its first holder.
template <class T, class... Args>
[[nodiscard]] RCPtr<T> MakeRC(Args&&... args) {
    return RCPtr<T>(new T(std::forward<Args>(args)...));
}

/// The null pointer of each class, for whoever must pass or return a reference to one.
template <class T, class P = T*>
inline constinit const RCPtr<T, P> gNullPtr;

}  // namespace Duvi
