#pragma once

#include <cstring>

#include "DuviFramework/ObjectBase/Allocator.h"
#include "DuviFramework/Utilities/Storage/Iterable.h"

// What the arrays over a byte buffer share. Their items may be moved as bytes and are empty when
// all zero. `Buffer` is an IBuffer; naming its class saves the virtual calls.

namespace Duvi::Detail {

template <class T, class Buffer>
u32 CountSlots(const Buffer& buffer) {
    return buffer.GetSize() / sizeof(T);
}

template <class T, class Buffer>
u8* SlotAt(Buffer& buffer, u32 index) {
    return static_cast<u8*>(buffer.GetData()) + index * sizeof(T);
}

/// Returns the new count. Added slots are undefined.
template <class T, class Buffer>
i32 ResizeSlots(Buffer& buffer, u64 count) {
    buffer.SetSize(CheckedSize(u64{CheckedCount(count)} * sizeof(T)));
    return static_cast<i32>(count);
}

/// Opens `n` slots at `index` and leaves their old bytes in them. An index beyond the end is
/// E_INVALIDARG even when `n` is 0.
template <class T, class Buffer>
i32 OpenSlots(Buffer& buffer, u32 index, u32 n) {
    const u32 count = CountSlots<T>(buffer);
    if (index > count)
        return E_INVALIDARG;
    if (n == 0)
        return static_cast<i32>(count);
    const i32 newCount = ResizeSlots<T>(buffer, u64{count} + n);
    std::memmove(SlotAt<T>(buffer, index + n), SlotAt<T>(buffer, index),
                 (count - index) * sizeof(T));
    return newCount;
}

template <class T, class Buffer>
i32 OpenEmptySlots(Buffer& buffer, u32 index, u32 n) {
    const i32 newCount = OpenSlots<T>(buffer, index, n);
    if (newCount >= 0 && n > 0)
        std::memset(SlotAt<T>(buffer, index), 0, n * sizeof(T));
    return newCount;
}

/// Closes `n` slots at `index` without looking at what they hold.
template <class T, class Buffer>
i32 CloseSlots(Buffer& buffer, u32 index, u32 n) {
    const u32 count = CountSlots<T>(buffer);
    if (n == 0)
        return static_cast<i32>(count);
    if (!IsRangeWithin(index, n, count))
        return E_INVALIDARG;
    std::memmove(SlotAt<T>(buffer, index), SlotAt<T>(buffer, index + n),
                 (count - index - n) * sizeof(T));
    return ResizeSlots<T>(buffer, count - n);
}

}  // namespace Duvi::Detail
