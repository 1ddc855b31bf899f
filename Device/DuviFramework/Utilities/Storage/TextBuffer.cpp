#include "DuviFramework/Utilities/Storage/TextBuffer.h"

#include <type_traits>

#include "DuviFramework/Utilities/Storage/Unicode.h"

namespace Duvi::Detail {
namespace {

// A character type's code units, as the Unicode routines name them.
template <class T>
using UnitOf = std::make_unsigned_t<T>;

template <class From, class To>
constexpr auto GetConverter() {
    if constexpr (sizeof(From) == sizeof(u8))
        return Utf8ToUtf16;
    else if constexpr (sizeof(From) == sizeof(u16))
        return Utf16ToUtf8;
    else if constexpr (sizeof(To) == sizeof(u8))
        return Utf32ToUtf8;
    else
        return Utf32ToUtf16;
}

template <class Source>
std::size_t CountUnits(const Source* text, i32 length) {
    if (length >= 0)
        return static_cast<std::size_t>(length);
    std::size_t count = 0;
    while (text[count] != 0)
        ++count;
    return count + 1;
}

}  // namespace

template <class T, class Source>
i32 ConvertText(ConstRCPtr<LIBuffer>& out, const Source* text, i32 length) {
    // No source unit gives more than four bytes, and none of UTF-8 more than one unit.
    constexpr u32 kMostUnitsEach = sizeof(Source) == 1 ? 1 : 4 / sizeof(T);
    const std::size_t count = CountUnits(text, length);
    RCPtr<LIBuffer> buffer = CreateBuffer(SizeOfUnits<T>(u64{count} * kMostUnitsEach + 1), 0, true);

    const auto* source = reinterpret_cast<const UnitOf<Source>*>(text);
    auto* target = static_cast<UnitOf<T>*>(buffer->GetData());
    const UtfConversionResult result = GetConverter<Source, T>()(
        &source, source + count, &target, target + count * kMostUnitsEach, kUtfLenient);

    TrimToText<T>(*buffer);
    out = std::move(buffer);
    return result == UtfConversionOk ? 0 : E_FAIL;
}

template i32 ConvertText<char>(ConstRCPtr<LIBuffer>&, const wchar_t*, i32);
template i32 ConvertText<char>(ConstRCPtr<LIBuffer>&, const u32*, i32);
template i32 ConvertText<wchar_t>(ConstRCPtr<LIBuffer>&, const char*, i32);
template i32 ConvertText<wchar_t>(ConstRCPtr<LIBuffer>&, const u32*, i32);

}  // namespace Duvi::Detail
