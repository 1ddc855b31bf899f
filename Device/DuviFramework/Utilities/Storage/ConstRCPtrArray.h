#pragma once

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "DuviFramework/ObjectBase/Exception.h"
#include "DuviFramework/ObjectBase/RCPtr.h"
#include "DuviFramework/ObjectBase/TaggableObject.h"
#include "DuviFramework/ObjectBase/TypeName.h"
#include "DuviFramework/Utilities/Storage/BufferSlots.h"
#include "DuviFramework/Utilities/Storage/BufferT.h"
#include "DuviFramework/Utilities/Storage/IArray.h"

namespace Duvi {

/// An array that holds one reference to each of its objects. New slots are null. It grows in steps
/// of `G` slots and keeps up to max(S, G - 1) spare ones.
///
/// Removed objects are released first to last, and only once the array is whole again, so their
/// destructors may use it, unless the array itself is being destroyed.
template <class T, u32 G = 1, i32 S = 0>
class ConstRCPtrArray : public IArray<ConstRCPtr<T>> {
public:
    explicit ConstRCPtrArray(u32 initialCount = 0, u32 reserveCount = 0) {
        if (reserveCount > initialCount) {
            Detail::ResizeSlots<Slot>(mStorage, reserveCount);
            Detail::ResizeSlots<Slot>(mStorage, initialCount);
            mStorage.FillBytes(0, 0, -1);
        } else {
            Detail::OpenEmptySlots<Slot>(mStorage, 0, initialCount);
        }
    }

    virtual ~ConstRCPtrArray() {
        for (Slot& slot : GetSlots())
            slot = nullptr;
    }

    u32 GetCount() const override { return Detail::CountSlots<Slot>(mStorage); }
    ConstRCPtr<T>* GetData() override { return GetSlots().data(); }

    /// In slots.
    u32 GetCapacity() const { return mStorage.GetCapacity() / sizeof(Slot); }

    i32 Swap(u32 i, u32 j) override {
        if (i >= GetCount() || j >= GetCount())
            return E_INVALIDARG;
        std::swap(GetSlots()[i], GetSlots()[j]);
        return 0;
    }

    i32 InsertItem(u32 index, const ConstRCPtr<T>& item) override {
        if (index > GetCount())
            return E_INVALIDARG;
        Slot copy(item);  // Making room may move the item.
        const i32 count = InsertItems(index, 1);
        GetSlots()[index] = std::move(copy);
        return count;
    }

    /// Moves the item's reference to `removed`. Throws the out-of-range error for a bad index.
    i32 RemoveItem(u32 index, ConstRCPtr<T>& removed) override {
        if (index >= GetCount())
            ThrowOutOfRange();
        const ConstRCPtr<T> previous = std::move(removed);
        removed = std::move(GetSlots()[index]);
        return RemoveSlots(index, 1);
    }

    /// On an empty array, returns E_FAIL and makes `removed` null.
    i32 RemoveLastItem(ConstRCPtr<T>& removed) override {
        if (GetCount() > 0)
            return ConstRCPtrArray::RemoveItem(GetCount() - 1, removed);
        removed = gNullPtr<T>;
        return E_FAIL;
    }

    i32 SetCount(u32 count) override {
        const u32 oldCount = GetCount();
        return count < oldCount ? RemoveItems(count, oldCount - count)
                                : InsertItems(oldCount, count - oldCount);
    }

    i32 InsertItems(u32 index, u32 n) override {
        return Detail::OpenEmptySlots<Slot>(mStorage, index, n);
    }

    /// A range that passes the end loses the items that it reaches, and then throws as RemoveItem.
    i32 RemoveItems(u32 index, u32 n) override {
        const std::span<Slot> rest = GetSlots().subspan(std::min(index, GetCount()));
        const std::span<Slot> range = rest.first(std::min<std::size_t>(n, rest.size()));
        std::vector<Slot> removed(std::move_iterator(range.begin()),
                                  std::move_iterator(range.end()));
        const i32 count = RemoveSlots(index, static_cast<u32>(removed.size()));
        for (Slot& slot : removed)
            slot = nullptr;
        if (removed.size() < n)
            ThrowOutOfRange();
        return count;
    }

    /// Closes slots without releasing what they hold.
    i32 RemoveSlots(u32 index, u32 n) { return Detail::CloseSlots<Slot>(mStorage, index, n); }

protected:
    using Slot = RCPtr<T>;

    std::span<Slot> GetSlots() {
        static_assert(sizeof(Slot) == sizeof(T*) && sizeof(ConstRCPtr<T>) == sizeof(T*));
        return {mStorage.GetTypedData(), Detail::CountSlots<Slot>(mStorage)};
    }

private:
    [[noreturn]] static void ThrowOutOfRange() {
        Exception<std::out_of_range>::Throw({GetMethodName(typeid(ConstRCPtrArray), "RemoveItem"),
                                             "Utilities\\Storage\\ConstRCPtrArray", 217});
    }

    BufferT<G * sizeof(T*), S * sizeof(T*), 8, Slot*, &GetSystemAllocator> mStorage;
};

/// A ConstRCPtrArray that is itself counted. It can't be copied.
template <class T, u32 G = 1, i32 S = 0>
class LConstRCPtrArray : public ConstRCPtrArray<T, G, S>, public virtual LTaggableObject {
public:
    using ConstRCPtrArray<T, G, S>::ConstRCPtrArray;
};

}  // namespace Duvi
