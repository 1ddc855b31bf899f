#pragma once

#include "DuviFramework/ObjectBase/Types.h"
#include "DuviFramework/Utilities/Storage/ByteReader.h"

namespace Duvi {

/// A resizable run of bytes, used by one thread at a time. Always a virtual base.
class IBuffer {
public:
    virtual u32 GetSize() const = 0;

    /// Sets the size without keeping the contents, and returns it. 0 frees everything. Throws
    /// std::bad_alloc, and is then empty.
    virtual u32 Allocate(u32 size) = 0;

    /// Sets the size, keeping the contents, and returns it. Added bytes are undefined. Growing may
    /// throw std::bad_alloc, which changes nothing.
    virtual u32 SetSize(u32 size) = 0;

    /// Both return 0, or E_INVALIDARG with nothing written if it would overrun. A negative count
    /// means all that is left.
    virtual i32 FillBytes(char value, u32 offset, i32 count);
    virtual i32 FillWords(u16 value, u32 byteOffset, i32 count);

    virtual u32 GetCapacity() const = 0;

    /// Null while nothing is allocated.
    virtual void* GetData() = 0;
    const void* GetData() const { return const_cast<IBuffer*>(this)->GetData(); }

    ByteSpan GetBytes() const { return AsBytes(GetData(), GetSize()); }
    std::span<u8> GetWritableBytes() { return {static_cast<u8*>(GetData()), GetSize()}; }

    /// Null unless the whole byte or word lies within the size. The word may be unaligned.
    u8* GetBytePtrAt(u32 offset) { return GetRangeAt(offset, sizeof(u8)); }
    u32* GetUInt32PtrAt(u32 offset) {
        return reinterpret_cast<u32*>(GetRangeAt(offset, sizeof(u32)));
    }

protected:
    ~IBuffer() = default;

private:
    u8* GetRangeAt(u32 offset, u32 length);
    i32 Fill(ByteSpan pattern, u32 offset, i32 count);
};

}  // namespace Duvi
