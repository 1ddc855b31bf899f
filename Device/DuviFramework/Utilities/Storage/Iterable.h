#pragma once

#include <windows.h>

#include <cstdint>
#include <new>
#include <vector>

#include "DuviFramework/ObjectBase/Types.h"

// The interfaces through which every container is walked and changed. A container supplies a few
// operations, and the rest are written here in terms of those.
//
// Containers take no lock. Operations that change one return a count or an index, or E_INVALIDARG
// for an index outside it. Growth that can't be had throws std::bad_alloc and changes nothing.

namespace Duvi {

/// A place in a container. Only that container can give it a meaning.
using Position = std::uintptr_t;

/// Counts share an i32 with the negative result codes.
inline constexpr u32 kMaxItemCount = 0x7FFFFFFF;

/// Narrows a count that was computed in 64 bits. Throws std::bad_alloc above kMaxItemCount.
inline u32 CheckedCount(u64 count) {
    if (count > kMaxItemCount)
        throw std::bad_alloc();
    return static_cast<u32>(count);
}

/// Whether `length` items from `start` on lie within `size`. No sum is formed, so none can wrap.
constexpr bool IsRangeWithin(u32 start, u64 length, u32 size) {
    return start <= size && length <= size - start;
}

template <class T>
class IConstIterable;
template <class T>
class IIterable;

template <class T>
struct ConstIterator {
    const T& operator*() const { return container->GetConstItem(position); }
    ConstIterator& operator++() {
        position = container->Advance(position, step);
        return *this;
    }
    bool operator==(const ConstIterator&) const = default;

    const IConstIterable<T>* container;
    Position position;
    i32 step;
};

template <class T>
struct Iterator {
    T& operator*() const { return container->GetItem(position); }
    Iterator& operator++() {
        position = container->Advance(position, step);
        return *this;
    }
    bool operator==(const Iterator&) const = default;

    IIterable<T>* container;
    Position position;
    i32 step;
};

/// Read-only walking. Access by index is unchecked unless a container says otherwise.
template <class T>
class IConstIterable {
public:
    virtual u32 GetCount() const = 0;
    virtual u32 GetMaxCount() const { return kMaxItemCount; }

    virtual ConstIterator<T> ConstBegin() const { return {this, GetBeginPosition(), 1}; }
    virtual ConstIterator<T> ConstEnd() const { return {this, GetEndPosition(), 1}; }
    virtual ConstIterator<T> ConstRBegin() const { return {this, GetRBeginPosition(), -1}; }
    virtual ConstIterator<T> ConstREnd() const { return {this, GetREndPosition(), -1}; }

    virtual const T& GetConstItem(const Position& position) const = 0;
    virtual const T& GetConstAt(u32 index) const { return GetConstItem(WalkTo(index)); }
    virtual const T& ConstAt(u32 index) const { return GetConstAt(index); }

    virtual Position Advance(const Position& position, i32 steps) const = 0;
    virtual Position GetBeginPosition() const = 0;
    virtual Position GetEndPosition() const = 0;
    virtual Position GetRBeginPosition() const = 0;
    virtual Position GetREndPosition() const = 0;

protected:
    ~IConstIterable() = default;

    Position WalkTo(u32 index) const {
        ConstIterator<T> iterator = ConstBegin();
        while (index-- > 0)
            ++iterator;
        return iterator.position;
    }
};

/// Walking with writable items.
template <class T>
class IIterable : public IConstIterable<T> {
public:
    const T& GetConstItem(const Position& position) const override {
        return const_cast<IIterable*>(this)->GetItem(position);
    }

    virtual Iterator<T> Begin() { return {this, this->GetBeginPosition(), 1}; }
    virtual Iterator<T> End() { return {this, this->GetEndPosition(), 1}; }
    virtual Iterator<T> RBegin() { return {this, this->GetRBeginPosition(), -1}; }
    virtual Iterator<T> REnd() { return {this, this->GetREndPosition(), -1}; }

    virtual T& GetItem(const Position& position) = 0;
    virtual T& GetAt(u32 index) { return GetItem(this->WalkTo(index)); }
    virtual T& At(u32 index) { return GetAt(index); }

    /// Returns 0 or E_INVALIDARG.
    virtual i32 Swap(u32 i, u32 j) {
        if (i >= this->GetCount() || j >= this->GetCount())
            return E_INVALIDARG;
        const T first = GetAt(i);
        GetAt(i) = GetAt(j);
        GetAt(j) = first;
        return 0;
    }

protected:
    ~IIterable() = default;
};

/// Changes of size. An argument may be the container itself or one of its items. Operations return
/// the new count unless they say otherwise.
template <class T>
class IIterableModifiable : public IIterable<T> {
public:
    /// Returns 0, or E_FAIL when items remain.
    virtual i32 RemoveAll() { return SetCount(0) == 0 ? 0 : E_FAIL; }

    virtual i32 InsertItem(u32 index, const T& item) {
        const T copy = item;  // Making room may move the item.
        const i32 count = InsertItems(index, 1);
        if (count >= 0)
            this->GetAt(index) = copy;
        return count;
    }

    virtual i32 RemoveItem(u32 index, T& removed) {
        if (index >= this->GetCount())
            return E_INVALIDARG;
        removed = this->GetAt(index);
        return RemoveItems(index, 1);
    }

    /// Returns E_FAIL when the container didn't grow by all of them.
    virtual i32 AppendItems(const IConstIterable<T>& items) {
        const u32 oldCount = this->GetCount();
        const u32 added = items.GetCount();
        const auto total = static_cast<i32>(CheckedCount(u64{oldCount} + added));
        if (added == 0)
            return total;
        if (SetCount(total) != total)
            return E_FAIL;

        ConstIterator<T> source = items.ConstBegin();
        Iterator<T> target = this->Begin();
        target.position = this->Advance(target.position, static_cast<i32>(oldCount));
        for (u32 i = 0; i < added; ++i, ++source, ++target)
            *target = *source;
        return total;
    }

    /// Returns the new item's index.
    virtual i32 AppendItem(const T& item) {
        const i32 count = InsertItem(this->GetCount(), item);
        return count < 0 ? count : count - 1;
    }

    virtual i32 RemoveLastItem(T& removed) { return RemoveItem(this->GetCount() - 1, removed); }

    /// Empties the container first, so growth that can't be had may leave it empty.
    virtual i32 Assign(const IConstIterable<T>& items) {
        // Emptying may take the source with it: it can be this container, another view of the same
        // storage, or something that one of the items owns.
        const auto count = static_cast<i32>(CheckedCount(items.GetCount()));
        std::vector<T> copies;
        copies.reserve(count);
        for (ConstIterator<T> source = items.ConstBegin(); std::ssize(copies) < count; ++source)
            copies.push_back(*source);

        SetCount(0);
        if (SetCount(count) != count)
            return E_FAIL;
        Iterator<T> target = this->Begin();
        for (const T& copy : copies) {
            *target = copy;
            ++target;
        }
        return count;
    }

    virtual i32 SetCount(u32 count) = 0;
    virtual i32 InsertItems(u32 index, u32 n) = 0;
    virtual i32 RemoveItems(u32 index, u32 n) = 0;

protected:
    ~IIterableModifiable() = default;
};

}  // namespace Duvi
