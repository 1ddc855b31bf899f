#pragma once

#include <windows.h>

#include <utility>

namespace Duvi {

/// The sole owner of one system resource, which it releases when destroyed or reset.
///
/// `Traits` names the resource's `Type`, the `Invalid()` value that stands for none, and how to
/// `Close(Type)` it. It may add `IsValid(Type)` where more than one value stands for none.
template <class Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() = default;
    explicit UniqueResource(Type value) : mValue(value) {}
    UniqueResource(UniqueResource&& other) noexcept : mValue(other.Detach()) {}
    ~UniqueResource() { Reset(); }

    UniqueResource& operator=(UniqueResource&& other) noexcept {
        Reset(other.Detach());
        return *this;
    }

    explicit operator bool() const { return IsValid(mValue); }
    Type Get() const { return mValue; }

    /// Closes what is owned and takes `value` in its place.
    void Reset(Type value = Traits::Invalid()) {
        if (const Type old = std::exchange(mValue, value); IsValid(old))
            Traits::Close(old);
    }

    /// Closes what is owned and returns the address for a system call to store a new resource at.
    Type* Put() {
        Reset();
        return &mValue;
    }

    /// Gives up ownership without closing.
    [[nodiscard]] Type Detach() { return std::exchange(mValue, Traits::Invalid()); }

private:
    static bool IsValid(Type value) {
        if constexpr (requires { Traits::IsValid(value); })
            return Traits::IsValid(value);
        else
            return value != Traits::Invalid();
    }

    Type mValue = Traits::Invalid();
};

struct HandleTraits {
    using Type = HANDLE;
    static HANDLE Invalid() { return nullptr; }
    // Windows reports failure as null from some calls and as INVALID_HANDLE_VALUE from others.
    static bool IsValid(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

using UniqueHandle = UniqueResource<HandleTraits>;

}  // namespace Duvi
