#pragma once

#include <type_traits>

#include "DuviFramework/Utilities/Storage/BufferSlots.h"
#include "DuviFramework/Utilities/Storage/BufferT.h"
#include "DuviFramework/Utilities/Storage/IArray.h"

namespace Duvi {

/// An array of numbers or raw pointers. New items are zero. It grows in steps of `G` items and
/// keeps up to max(S, G - 1) spare ones when it shrinks. `F` is always 1; `A` and `Alloc` are
/// BufferT's.
template <class T, u32 G = 1, i32 S = 0, u32 F = 1, u32 A = 8,
          AllocatorGetter Alloc = &GetSystemAllocator>
class ArrayBuffer : public IArray<T> {
    static_assert(std::is_trivially_copyable_v<T> && S >= 0 && F == 1);

public:
    virtual ~ArrayBuffer() = default;

    u32 GetCount() const override { return Detail::CountSlots<T>(mStorage); }
    T* GetData() override { return mStorage.GetTypedData(); }

    /// In items.
    u32 GetCapacity() const { return mStorage.GetCapacity() / sizeof(T); }

    i32 SetCount(u32 count) override {
        const u32 oldCount = GetCount();
        return count > oldCount ? InsertItems(oldCount, count - oldCount) : ResizeBuffer(count);
    }

    i32 InsertItems(u32 index, u32 n) override {
        return Detail::OpenEmptySlots<T>(mStorage, index, n);
    }

    i32 RemoveItems(u32 index, u32 n) override { return Detail::CloseSlots<T>(mStorage, index, n); }

    /// As SetCount, but added items are undefined.
    virtual i32 ResizeBuffer(u32 count) { return Detail::ResizeSlots<T>(mStorage, count); }

private:
    BufferT<G * sizeof(T), S * sizeof(T), A, T*, Alloc> mStorage;
};

}  // namespace Duvi
