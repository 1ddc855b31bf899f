#pragma once

#include <algorithm>
#include <new>
#include <utility>

#include "DuviFramework/ObjectBase/Allocator.h"
#include "DuviFramework/Utilities/Storage/IBuffer.h"

namespace Duvi {

using AllocatorGetter = IAllocator* (*)();

/// The value of BufferT's `S` with which SetSize never gives memory back.
inline constexpr i32 kUnlimitedSlack = -1;

/// A byte buffer on the heap.
///
/// `G`: capacities are multiples of this many bytes. `S`: shrinking keeps the block while no more
/// than max(S, G - 1) bytes lie spare. `A`: the data's alignment. `P`: what GetTypedData returns.
/// `Alloc`: where the memory comes from.
template <u32 G, i32 S, u32 A = 8, class P = char*, AllocatorGetter Alloc = &GetSystemAllocator>
class BufferT : public virtual IBuffer {
    static_assert(G > 0 && S >= kUnlimitedSlack);
    static_assert(A <= 8, "the allocators promise no more");

public:
    BufferT() = default;
    virtual ~BufferT() { FreeBlock(); }

    BufferT(const BufferT&) = delete;
    BufferT& operator=(const BufferT&) = delete;

    u32 GetSize() const override { return mSize; }
    u32 GetCapacity() const override { return mCapacity; }
    void* GetData() override { return mBlock; }
    using IBuffer::GetData;
    P GetTypedData() const { return static_cast<P>(mBlock); }

    u32 Allocate(u32 size) override {
        if (RoundUp(size) != mCapacity) {
            FreeBlock();
            Reserve(CheckedSize(RoundUp(size)));
        }
        return mSize = size;
    }

    u32 SetSize(u32 size) override {
        if (size > mCapacity)
            Reserve(CheckedSize(RoundUp(size)));
        else if (mCapacity - size > kKeepMargin)
            Shrink(static_cast<u32>(RoundUp(size)));
        return mSize = size;
    }

protected:
    /// Raises the capacity to exactly this many bytes, if it is lower.
    void Reserve(u32 capacity) {
        if (capacity > mCapacity && !Reallocate(capacity))
            throw std::bad_alloc();
    }

private:
    static constexpr u32 kKeepMargin = std::max(static_cast<u32>(S), G - 1);

    static constexpr u64 RoundUp(u32 size) { return (u64{size} + G - 1) / G * G; }

    // A block that the allocator can't shrink simply stays, so that removing never fails.
    void Shrink(u32 capacity) {
        if (capacity == 0)
            FreeBlock();
        else
            Reallocate(capacity);
    }

    bool Reallocate(u32 capacity) {
        void* const block = mBlock ? Alloc()->Realloc(mBlock, capacity) : Alloc()->Alloc(capacity);
        if (!block)
            return false;
        mBlock = block;
        mCapacity = capacity;
        return true;
    }

    void FreeBlock() {
        if (mBlock)
            Alloc()->Free(std::exchange(mBlock, nullptr));
        mSize = 0;
        mCapacity = 0;
    }

    void* mBlock = nullptr;
    u32 mSize = 0;
    u32 mCapacity = 0;
};

}  // namespace Duvi
