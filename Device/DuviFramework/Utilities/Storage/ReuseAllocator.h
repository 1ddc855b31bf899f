#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "DuviFramework/Utilities/Storage/ArrayBuffer.h"
#include "DuviFramework/Utilities/System/LightMutex.h"

namespace Duvi {

/// Recycles the storage of one class's objects, behind that class's operator new and delete. Free
/// slots form a stack, so a warm one is handed out next. Memory returns to the heap only with the
/// pool, which must outlive every object taken from it. Its tables hold multiples of `N` entries.
template <class T, u32 N>
class ReuseAllocator {
public:
    /// What a free slot is filled with, so that a use after free stands out.
    static constexpr u8 kFreedByte = 0x7D;

    /// Without a lock, the pool is for one thread at a time.
    explicit ReuseAllocator(bool withLock)
        : mLock(withLock ? std::make_unique<LightMutex>() : nullptr) {}
    virtual ~ReuseAllocator() = default;

    /// Any size but T's comes from the heap. Throws std::bad_alloc.
    [[nodiscard]] void* Allocate(std::size_t size) {
        if (size != sizeof(T))
            return ::operator new(size);
        const LightMutex::ScopedLock lock(mLock.get());
        if (mFreeCount == 0)
            return AddSlot()->storage;
        return mBlocks.At(mFreeIndices.At(--mFreeCount))->storage;
    }

    /// A block that isn't one of the pool's goes to the heap.
    void Free(void* block) noexcept {
        if (!TakeBack(block))
            ::operator delete(block);
    }

    /// The slots ever made, and how many of them are free.
    u32 GetSlotCount() const {
        const LightMutex::ScopedLock lock(mLock.get());
        return mSlotCount;
    }

    u32 GetFreeCount() const {
        const LightMutex::ScopedLock lock(mLock.get());
        return mFreeCount;
    }

private:
    struct Buf {
        u32 index;
        alignas(T) std::byte storage[sizeof(T)];
    };

    // The alignment is always asked for: a plain new takes the 32-bit heap for 16-byte aligned,
    // which it isn't.
    struct SlabDeleter {
        void operator()(Buf* slots) const {
            ::operator delete (slots, std::align_val_t{alignof(Buf)});
        }
    };

    // Slots are cut from a few large blocks, so that an address alone tells whose it is.
    struct Slab {
        std::unique_ptr<Buf[], SlabDeleter> slots;
        u32 capacity;
        u32 used;
    };

    static constexpr u32 kSmallestSlab = 16;
    static constexpr u32 kLargestSlab = 65536;
    static constexpr i32 kTableSlack = 1600;

    static Slab MakeSlab(u32 capacity) {
        void* const block = ::operator new (CheckedSize(u64{capacity} * sizeof(Buf)),
                                            std::align_val_t{alignof(Buf)});
        return {{static_cast<Buf*>(block), SlabDeleter()}, capacity, 0};
    }

    // The tables grow by a whole slab, since each growth may copy them. That includes the slots'
    // places among the free ones, as Free has no way to fail.
    void AddSlab() {
        const u32 capacity = std::clamp(mSlotCount, kSmallestSlab, kLargestSlab);
        mBlocks.SetCount(mSlotCount + capacity);
        mFreeIndices.SetCount(mSlotCount + capacity);
        mSlabs.push_back(MakeSlab(capacity));
    }

    Buf* AddSlot() {
        if (mSlabs.empty() || mSlabs.back().used == mSlabs.back().capacity)
            AddSlab();
        Slab& slab = mSlabs.back();
        Buf* const slot = &slab.slots[slab.used++];
        slot->index = mSlotCount++;
        return mBlocks.At(slot->index) = slot;
    }

    Buf* FindSlot(const void* block) const {
        for (auto slab = mSlabs.rbegin(); slab != mSlabs.rend(); ++slab) {
            // An address below the slab wraps to an offset beyond it.
            const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(block) -
                                          reinterpret_cast<std::uintptr_t>(slab->slots.get());
            if (offset < slab->used * sizeof(Buf))
                return &slab->slots[offset / sizeof(Buf)];
        }
        return nullptr;
    }

    bool TakeBack(void* block) {
        const LightMutex::ScopedLock lock(mLock.get());
        Buf* const slot = FindSlot(block);
        if (!slot)
            return false;
        std::memset(slot->storage, kFreedByte, sizeof(T));
        mFreeIndices.At(mFreeCount++) = slot->index;
        return true;
    }

    std::vector<Slab> mSlabs;
    // Its first mSlotCount entries are in use.
    ArrayBuffer<Buf*, N, kTableSlack> mBlocks;
    // Its first mFreeCount entries are in use.
    ArrayBuffer<unsigned int, N, kTableSlack> mFreeIndices;
    u32 mSlotCount = 0;
    u32 mFreeCount = 0;
    const std::unique_ptr<LightMutex> mLock;
};

}  // namespace Duvi
