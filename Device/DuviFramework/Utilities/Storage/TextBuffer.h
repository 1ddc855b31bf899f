#pragma once

#include <algorithm>
#include <string_view>

#include "DuviFramework/Utilities/Storage/CountedBuffer.h"

// The making of buffers that hold exactly one terminated text, for StringT.

namespace Duvi::Detail {

template <class T>
u32 SizeOfUnits(u64 count) {
    return CheckedSize(count * sizeof(T));
}

/// The units before the terminator. Reads neither past that nor past `maxLength` units.
template <class T>
std::basic_string_view<T> ViewOf(const T* text, u32 maxLength) {
    u32 length = 0;
    while (text && length < maxLength && text[length] != 0)
        ++length;
    return {text, length};
}

template <class T>
RCPtr<LIBuffer> CreateTextBuffer(std::basic_string_view<T> text) {
    RCPtr<LIBuffer> buffer = CreateBuffer(SizeOfUnits<T>(u64{text.size()} + 1), 0, false);
    *std::ranges::copy(text, static_cast<T*>(buffer->GetData())).out = 0;
    return buffer;
}

/// Makes the buffer end with the first 0 unit, and adds one if it has none.
template <class T>
void TrimToText(LIBuffer& buffer) {
    const std::size_t length =
        ViewOf(static_cast<const T*>(buffer.GetData()), buffer.GetSize() / sizeof(T)).size();
    buffer.SetSize(SizeOfUnits<T>(u64{length} + 1));
    static_cast<T*>(buffer.GetData())[length] = 0;
}

/// Converts leniently into a new buffer of `T` units. Returns 0 or E_FAIL. A negative `length`
/// takes the text with its terminator.
template <class T, class Source>
i32 ConvertText(ConstRCPtr<LIBuffer>& out, const Source* text, i32 length);

}  // namespace Duvi::Detail
