#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <utility>

#include "DuviFramework/ObjectBase/RefCountedObject.h"
#include "DuviFramework/Utilities/System/Loader.h"

namespace Duvi::Detail {

/// The one word of a counted pointer, in its plain and its atomic form.
template <class P>
class PointerHolder;

template <class T>
class PointerHolder<T*> {
public:
    T* Load() const { return mObject; }
    T* Exchange(T* object) { return std::exchange(mObject, object); }

    /// The object, with a reference taken for the caller.
    T* LoadAndAddRef() const {
        T* const object = mObject;
        if (object)
            DirectCounting::AddRef(object);
        return object;
    }

private:
    T* mObject = nullptr;
};

/// Between a reader's load and its AddRef, a writer could replace the object and destroy it. So a
/// reader pins the word for those few instructions, by setting its lowest bit.
template <class T>
class PointerHolder<std::atomic<T*>> {
public:
    T* Load() const { return ToObject(mWord.load() & ~kPinned); }

    T* Exchange(T* object) {
        const auto word = reinterpret_cast<std::uintptr_t>(object);
        return ToObject(UpdateWhenUnpinned([word](std::uintptr_t) { return word; }));
    }

    T* LoadAndAddRef() const {
        if (mWord.load() == 0)
            return nullptr;
        const std::uintptr_t word =
            UpdateWhenUnpinned([](std::uintptr_t old) { return old | kPinned; });
        T* const object = ToObject(word);
        if (object)
            DirectCounting::AddRef(object);
        mWord.store(word, std::memory_order_release);
        return object;
    }

private:
    static constexpr std::uintptr_t kPinned = 1;
    static constexpr unsigned kSpinsBeforeSleeping = 200;

    static T* ToObject(std::uintptr_t word) { return reinterpret_cast<T*>(word); }

    template <class Update>
    std::uintptr_t UpdateWhenUnpinned(Update update) const {
        for (unsigned spins = 0;; ++spins) {
            std::uintptr_t word = mWord.load(std::memory_order_relaxed) & ~kPinned;
            if (mWord.compare_exchange_strong(word, update(word)))
                return word;
            if (spins < kSpinsBeforeSleeping)
                YieldProcessor();
            else if (IsProcessExiting())
                mWord &= ~kPinned;  // The reader was ended with its pin in place.
            else
                Sleep(1);  // Only a real sleep lets a pre-empted reader of lower priority finish.
        }
    }

    mutable std::atomic<std::uintptr_t> mWord = 0;
};

}  // namespace Duvi::Detail
