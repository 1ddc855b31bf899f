/*
 * Places bytes at the very end of committed pages, with a reserved page after them that can't be
 * touched.
 */
#include "Support/GuardedBuffer.h"

#include <algorithm>
#include <new>

namespace Support {

GuardedBuffer::GuardedBuffer(std::size_t size) {
    Resize(size);
}

GuardedBuffer::GuardedBuffer(Duvi::ByteSpan bytes) {
    Assign(bytes);
}

std::span<Duvi::u8> GuardedBuffer::Assign(Duvi::ByteSpan bytes) {
    // `bytes` must not lie in this buffer, since growing replaces the pages before the copy.
    Resize(bytes.size());
    std::ranges::copy(bytes, mBytes.begin());
    return mBytes;
}

void GuardedBuffer::Resize(std::size_t size) {
    constexpr std::size_t kPageSize = 4096;
    if (!mPages || size > mCapacity) {
        // 5000 bytes get 8192 and start at offset 3192; even 0 bytes get a page.
        mCapacity = (size / kPageSize + 1) * kPageSize;
        mPages.Reset(VirtualAlloc(nullptr, mCapacity + kPageSize, MEM_RESERVE, PAGE_NOACCESS));
        if (!mPages || !VirtualAlloc(mPages.Get(), mCapacity, MEM_COMMIT, PAGE_READWRITE))
            throw std::bad_alloc();
    }
    mBytes = std::span(static_cast<Duvi::u8*>(mPages.Get()), mCapacity).last(size);
}

}  // namespace Support
