#pragma once

#include <algorithm>

#include "DuviFramework/ObjectBase/RCPtr.h"
#include "DuviFramework/Utilities/Storage/BufferT.h"

namespace Duvi {

/// A byte buffer that several holders can share. Nobody writes to one while it is shared.
class LIBuffer : public virtual IBuffer, public virtual LRefCountedObject {
public:
    /// A new buffer of `count` bytes: what this one holds from `offset` on, then zeros.
    virtual RCPtr<LIBuffer> CreateSubBuffer(u32 count, u32 offset) const = 0;

    ConstRCPtr<LRefCountedObject> CreateCopy() const override = 0;
};

/// The counted form of BufferT.
template <u32 G, i32 S, u32 A = 8, class P = char*, AllocatorGetter Alloc = &GetSystemAllocator>
class LBufferT : public BufferT<G, S, A, P, Alloc>, public LIBuffer {
    using Storage = BufferT<G, S, A, P, Alloc>;

public:
    /// A `reserve` that exceeds the size by more than the buffer's slack is given back at once.
    LBufferT(u32 size, u32 reserve, bool zeroFill) {
        if (reserve > size)
            Storage::Reserve(reserve);
        Storage::SetSize(size);
        if (zeroFill)
            std::fill_n(static_cast<u8*>(Storage::GetData()), size, u8{0});
    }

    [[nodiscard]] static RCPtr<LIBuffer> Create(u32 size, u32 reserve, bool zeroFill) {
        return RCPtr<LIBuffer>(new LBufferT(size, reserve, zeroFill));
    }

    RCPtr<LIBuffer> CreateSubBuffer(u32 count, u32 offset) const override {
        RCPtr<LIBuffer> copy = Create(count, 0, true);
        const ByteSpan rest = GetBytes().subspan(std::min(offset, GetSize()));
        std::copy_n(rest.data(), std::min<std::size_t>(count, rest.size()),
                    static_cast<u8*>(copy->GetData()));
        return copy;
    }

    ConstRCPtr<LRefCountedObject> CreateCopy() const override {
        return CreateSubBuffer(GetSize(), 0);
    }
};

/// A counted buffer whose capacity always equals its size.
using LExactBuffer = LBufferT<1, 0, 8, char*, &GetSystemAllocator>;

/// A counted buffer for text and values, which keeps up to 128 spare bytes when it shrinks.
[[nodiscard]] RCPtr<LIBuffer> CreateBuffer(u32 size, u32 reserve, bool zeroFill);

/// Makes `buffer` hold at least `size` bytes that only it holds, and returns them all for writing.
/// A null one becomes a new LExactBuffer, and one with other holders is first replaced by a copy of
/// its own, which they never see. A shorter one then grows with zeros, a longer one stays as it is.
std::span<u8> EnsureBufferSize(ConstRCPtr<LIBuffer>& buffer, u32 size);

}  // namespace Duvi
