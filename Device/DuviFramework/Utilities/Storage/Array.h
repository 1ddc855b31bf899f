#pragma once

#include <stdexcept>
#include <vector>

#include "DuviFramework/ObjectBase/Allocator.h"
#include "DuviFramework/Utilities/Storage/IArray.h"

namespace Duvi {

/// The general array of values. GetAt, GetConstAt, RemoveItem and RemoveLastItem throw
/// std::out_of_range for an item that isn't there; At and ConstAt don't check.
template <class T>
class Array : public IArray<T> {
public:
    virtual ~Array() = default;

    u32 GetCount() const override { return static_cast<u32>(mItems.size()); }

    /// Null exactly when the array is empty.
    T* GetData() override { return mItems.empty() ? nullptr : mItems.data(); }

    const T& GetConstAt(u32 index) const override { return mItems[CheckedIndex(index)]; }
    T& GetAt(u32 index) override { return mItems[CheckedIndex(index)]; }

    i32 InsertItem(u32 index, const T& item) override { return InsertCopies(index, 1, item); }
    i32 InsertItems(u32 index, u32 n) override { return InsertCopies(index, n, T()); }

    i32 RemoveItem(u32 index, T& removed) override {
        removed = GetAt(index);
        return RemoveItems(index, 1);
    }

    /// `index` must name an item even when `n` is 0.
    i32 RemoveItems(u32 index, u32 n) override {
        if (index >= GetCount() || !IsRangeWithin(index, n, GetCount()))
            return E_INVALIDARG;
        mItems.erase(mItems.begin() + index, mItems.begin() + index + n);
        return static_cast<i32>(GetCount());
    }

    i32 SetCount(u32 count) override {
        CheckRoomFor(count);
        mItems.resize(count);
        return static_cast<i32>(count);
    }

private:
    u32 CheckedIndex(u32 index) const {
        if (index >= GetCount())
            throw std::out_of_range("invalid vector subscript");
        return index;
    }

    // Left to itself, the vector would report some of these sizes as a length error.
    void CheckRoomFor(u64 count) const {
        CheckedSize(u64{CheckedCount(count)} * sizeof(T));
        if (count > mItems.max_size())
            throw std::bad_alloc();
    }

    i32 InsertCopies(u32 index, u32 n, const T& item) {
        if (index > GetCount())
            return E_INVALIDARG;
        CheckRoomFor(u64{GetCount()} + n);
        mItems.insert(mItems.begin() + index, n, item);
        return static_cast<i32>(GetCount());
    }

    std::vector<T> mItems;
};

}  // namespace Duvi
