#include "DuviFramework/Utilities/Storage/IBuffer.h"

#include <algorithm>

#include "DuviFramework/Utilities/Storage/Iterable.h"

namespace Duvi {

i32 IBuffer::FillBytes(char value, u32 offset, i32 count) {
    return Fill(BytesOf(value), offset, count);
}

i32 IBuffer::FillWords(u16 value, u32 byteOffset, i32 count) {
    return Fill(BytesOf(value), byteOffset, count);
}

u8* IBuffer::GetRangeAt(u32 offset, u32 length) {
    if (!IsRangeWithin(offset, length, GetSize()))
        return nullptr;
    return static_cast<u8*>(GetData()) + offset;
}

i32 IBuffer::Fill(ByteSpan pattern, u32 offset, i32 count) {
    const u32 size = GetSize();
    if (offset > size)
        return E_INVALIDARG;
    const std::size_t room = (size - offset) / pattern.size();
    const std::size_t repeats = count < 0 ? room : static_cast<std::size_t>(count);
    if (repeats > room)
        return E_INVALIDARG;

    u8* target = static_cast<u8*>(GetData()) + offset;
    for (std::size_t i = 0; i < repeats; ++i)
        target = std::ranges::copy(pattern, target).out;
    return 0;
}

}  // namespace Duvi
