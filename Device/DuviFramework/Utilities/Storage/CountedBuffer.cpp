#include "DuviFramework/Utilities/Storage/CountedBuffer.h"

namespace Duvi {

RCPtr<LIBuffer> CreateBuffer(u32 size, u32 reserve, bool zeroFill) {
    constexpr i32 kSlack = 128;
    return LBufferT<1, kSlack, 8, char*, &GetSystemAllocator>::Create(size, reserve, zeroFill);
}

std::span<u8> EnsureBufferSize(ConstRCPtr<LIBuffer>& buffer, u32 size) {
    if (!buffer)
        buffer = LExactBuffer::Create(size, 0, true);
    buffer.Unshare();
    LIBuffer& writable = *buffer.GetWritable();
    if (const u32 oldSize = writable.GetSize(); oldSize < size) {
        writable.SetSize(size);
        writable.FillBytes(0, oldSize, -1);
    }
    return writable.GetWritableBytes();
}

}  // namespace Duvi
