#include "DuviFramework/Utilities/Storage/StringT.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cwchar>
#include <string>

#include "DuviFramework/ObjectBase/EarlyGlobal.h"
#include "DuviFramework/ObjectBase/Exception.h"
#include "DuviFramework/ObjectBase/TypeName.h"
#include "DuviFramework/Utilities/Storage/TextBuffer.h"
#include "DuviFramework/Utilities/Storage/Unicode.h"

namespace Duvi {
namespace {

constexpr std::string_view kFile = "Utilities\\Storage\\StringT";
constexpr std::size_t kFormatBufferUnits = 16384;

int PrintTo(std::span<char> buffer, const char* format, std::va_list arguments) {
    return std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
}

int PrintTo(std::span<wchar_t> buffer, const wchar_t* format, std::va_list arguments) {
    return std::vswprintf(buffer.data(), buffer.size(), format, arguments);
}

// Ends a variable argument list on every path.
struct ArgumentList {
    ~ArgumentList() { va_end(list); }
    std::va_list list;
};

// Reversing UTF-16 turns each surrogate pair round. A wide text is reversed unit by unit and keeps
// them so; a narrow one is reversed through UTF-16, and turning each pair back keeps its characters
// whole when it returns to UTF-8.
void MendReversedPairs(std::wstring& text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (IsLowSurrogate(text[i - 1]) && IsHighSurrogate(text[i])) {
            std::swap(text[i - 1], text[i]);
            ++i;
        }
    }
}

}  // namespace

using Detail::CreateTextBuffer;
using Detail::SizeOfUnits;
using Detail::ViewOf;

template <class T, class U>
StringT<T, U>::StringT() : mBuffer(Empty().mBuffer) {}

template <class T, class U>
StringT<T, U>::StringT(const StringT& other) {
    if (other.IsLocked())
        SetText(other.GetView());
    else
        mBuffer = other.mBuffer;
}

template <class T, class U>
StringT<T, U>::StringT(const T* text) {
    SetText(ViewOf(text, kWholeText));
}

template <class T, class U>
StringT<T, U>::StringT(View text) {
    SetText(text.substr(0, text.find(T{})));
}

template <class T, class U>
StringT<T, U>::StringT(T character)
    : mBuffer(CreateTextBuffer(View(&character, character == 0 ? 0 : 1))) {}

template <class T, class U>
StringT<T, U>::StringT(const U* text) {
    ConvertFromOther(mBuffer, text, -1);
}

template <class T, class U>
StringT<T, U>::StringT(const StringT<U, T>& other) : StringT(other.GetText()) {}

template <class T, class U>
StringT<T, U>::StringT(const ConstRCPtr<LIBuffer>& buffer) requires kIsNarrow {
    const u32 size = buffer ? buffer->GetSize() : 0;
    const View text = buffer ? ViewOf(static_cast<const T*>(buffer->GetData()), size) : View();
    if (text.size() + 1 == size && buffer->IsShareable())
        mBuffer = buffer;
    else
        SetText(text);
}

template <class T, class U>
const StringT<T, U>& StringT<T, U>::Empty() {
    static const StringT empty(T{});
    return empty;
}

template <class T, class U>
u32 StringT<T, U>::GetLength() const {
    const u32 units = mBuffer->GetSize() / sizeof(T);
    return IsLocked() ? static_cast<u32>(ViewOf(GetText(), units).size()) : units - 1;
}

template <class T, class U>
StringT<T, U> StringT<T, U>::Mid(i32 start, u32 count) const {
    const i64 length = GetLength();
    const i64 windowStart = start < 0 ? start + length : start;
    const auto first = static_cast<u32>(std::clamp<i64>(windowStart, 0, length));
    const auto last = static_cast<u32>(std::clamp<i64>(windowStart + count, 0, length));
    return StringT(GetView().substr(first, last - first));
}

template <class T, class U>
StringT<T, U> StringT<T, U>::Mid(i32 start) const {
    return Mid(start, GetLength() - static_cast<u32>(start));
}

template <class T, class U>
StringT<T, U> StringT<T, U>::Reverse() const {
    std::wstring text(WideString(*this).GetView());
    std::ranges::reverse(text);
    if constexpr (kIsNarrow)
        MendReversedPairs(text);
    return StringT(text.c_str());
}

template <class T, class U>
StringT<T, U>& StringT<T, U>::operator=(const StringT& other) {
    if (!IsLocked() && !other.IsLocked())
        mBuffer = other.mBuffer;
    else if (this != &other)
        SetText(other.GetView());
    return *this;
}

template <class T, class U>
void StringT<T, U>::Assign(const T* text, u32 maxLength) {
    SetText(ViewOf(text, maxLength));
}

template <class T, class U>
void StringT<T, U>::Assign(const U* text, u32 maxLength) {
    const StringT converted(StringT<U, T>(ViewOf(text, maxLength)));
    *this = converted.IsEmpty() ? Empty() : converted;
}

template <class T, class U>
void StringT<T, U>::Clear() {
    SetText({});
}

template <class T, class U>
StringT<T, U>& StringT<T, U>::operator+=(const StringT& other) {
    if (other.IsEmpty())
        return *this;
    const u32 length = GetLength();
    const u32 added = other.GetLength();
    const u32 size = CheckedSize(u64{length} + added + 1);
    const bool wasLocked = IsLocked();
    if (wasLocked)
        mBuffer->SetSize(SizeOfUnits<T>(size));
    else
        Lock(size);

    // Only now is the other's text looked up: it may be this string, whose buffer has just moved.
    *std::copy_n(other.GetText(), added, GetUnits() + length) = 0;
    mBuffer->SetUnshareable(wasLocked);
    return *this;
}

template <class T, class U>
StringT<T, U> StringT<T, U>::operator+(const StringT& other) const {
    StringT sum(*this);
    sum += other;
    return sum;
}

template <class T, class U>
i32 StringT<T, U>::Insert(u32 position, const StringT& text) {
    const View old = GetView();
    if (position > old.size())
        return E_INVALIDARG;
    if (position == old.size())
        *this += text;
    else
        SetText(std::basic_string<T>(old).insert(position, text.GetView()));
    return 0;
}

template <class T, class U>
i32 StringT<T, U>::Insert(u32 position, const T* text, u32 maxLength) {
    return Insert(position, StringT(ViewOf(text, maxLength)));
}

template <class T, class U>
i32 StringT<T, U>::Insert(u32 position, const U* text, u32 maxLength) {
    return Insert(position, StringT(StringT<U, T>(ViewOf(text, maxLength))));
}

template <class T, class U>
StringT<T, U>& StringT<T, U>::ReplaceAnyOf(const T* characters, T replacement) {
    if (replacement == 0)
        return *this;
    const View set = ViewOf(characters, kWholeText);
    std::basic_string<T> text(GetView());
    std::ranges::replace_if(
        text, [set](T unit) { return set.find(unit) != View::npos; }, replacement);
    SetText(text);
    return *this;
}

template <class T, class U>
StringT<T, U> StringT<T, U>::SplitFirstToken(const StringT& delimiters) {
    const View text = GetView();
    const std::size_t start = std::min(text.find_first_not_of(delimiters.GetView()), text.size());
    const std::size_t end = std::min(text.find_first_of(delimiters.GetView(), start), text.size());
    const StringT rest(text.substr(std::min(end + 1, text.size())));
    SetText(text.substr(start, end - start));
    return rest;
}

template <class T, class U>
T* StringT<T, U>::Lock(u32 size) {
    if (IsLocked())
        return nullptr;
    if (size == 0)
        size = GetLength() + 1;

    if (mBuffer->GetReferenceCount() > 1) {
        RCPtr<LIBuffer> copy = mBuffer->CreateSubBuffer(SizeOfUnits<T>(size), 0);
        if (!copy)
            Exception<std::runtime_error>::Throw(
                {GetMethodName(typeid(StringT), "Lock"), kFile, 859});
        mBuffer = std::move(copy);
    }
    mBuffer->SetSize(SizeOfUnits<T>(size));
    mBuffer->SetUnshareable(true);
    GetUnits()[size - 1] = 0;
    return GetUnits();
}

template <class T, class U>
u32 StringT<T, U>::Unlock() {
    if (!IsLocked())
        return 1;
    if (IsEmpty()) {
        mBuffer = Empty().mBuffer;
    } else {
        Detail::TrimToText<T>(*mBuffer);
        mBuffer->SetUnshareable(false);
    }
    return 0;
}

template <class T, class U>
StringT<T, U> StringT<T, U>::Format(const T* format, ...) {
    ArgumentList arguments;
    va_start(arguments.list, format);
    return FormatV(format, arguments.list);
}

template <class T, class U>
StringT<T, U> StringT<T, U>::Format(const U* format, ...) {
    ArgumentList arguments;
    va_start(arguments.list, format);
    return FormatV(StringT(format).GetText(), arguments.list);
}

template <class T, class U>
StringT<T, U> StringT<T, U>::FormatV(const T* format, std::va_list arguments) {
    // A buffer of each call's own: threads that format at once never wait for one another.
    std::array<T, kFormatBufferUnits> buffer;
    const int length = format ? PrintTo(buffer, format, arguments) : -1;
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size())
        return Empty();
    return StringT(View(buffer.data(), length));
}

template <class T, class U>
StringT<T, U>& StringT<T, U>::AssignFormat(const T* format, ...) {
    ArgumentList arguments;
    va_start(arguments.list, format);
    return *this = FormatV(format, arguments.list);
}

template <class T, class U>
StringT<T, U> StringT<T, U>::FromNumber(double value, i32 precision) {
    return precision < 0 ? Format("%f", value) : Format("%.*f", LimitDigits(precision), value);
}

// More digits than fit give the same empty text, and would exhaust the formatter's stack first.
template <class T, class U>
i32 StringT<T, U>::LimitDigits(i32 digits) {
    return std::clamp<i32>(digits, 0, kFormatBufferUnits);
}

template <class T, class U>
NarrowString StringT<T, U>::Encode(u32 encoding, const u8* bytes, u32 count) {
    return NarrowString(EncodeBytes(encoding, {bytes, count}));
}

template <class T, class U>
i32 StringT<T, U>::Decode(u32 encoding, ConstRCPtr<LIBuffer>& out, u32 offset) const {
    return DecodeBytes(encoding, NarrowString(*this).GetView(), out, offset);
}

template <class T, class U>
i32 StringT<T, U>::ConvertFromWide(ConstRCPtr<LIBuffer>& out, const wchar_t* text,
                                   i32 length) requires kIsNarrow {
    return ConvertFromOther(out, text, length);
}

template <class T, class U>
i32 StringT<T, U>::ConvertFromNarrow(ConstRCPtr<LIBuffer>& out, const char* text,
                                     i32 length) requires(!kIsNarrow) {
    return ConvertFromOther(out, text, length);
}

template <class T, class U>
i32 StringT<T, U>::ConvertFromUTF32(ConstRCPtr<LIBuffer>& out, const u32* text, i32 length) {
    if (text)
        return Detail::ConvertText<T>(out, text, length);
    out = Empty().mBuffer;
    return E_FAIL;
}

template <class T, class U>
i32 StringT<T, U>::ConvertFromOther(ConstRCPtr<LIBuffer>& out, const U* text, i32 length) {
    if (text && length != 0 && *text != 0)
        return Detail::ConvertText<T>(out, text, length);
    out = Empty().mBuffer;
    return 0;
}

// Also serves the constructors, which have no buffer yet.
template <class T, class U>
void StringT<T, U>::SetText(View text) {
    if (!mBuffer || !IsLocked()) {
        mBuffer = text.empty() ? Empty().mBuffer : CreateTextBuffer(text);
        return;
    }
    if (text.size() >= mBuffer->GetSize() / sizeof(T)) {
        Exception<std::runtime_error>::Throw({GetMethodName(typeid(StringT), "Assign"), kFile, 860},
                                             "text is too long for the locked buffer");
    }
    View::traits_type::move(GetUnits(), text.data(), text.size());
    GetUnits()[text.size()] = 0;
}

template class StringT<wchar_t, char>;
template class StringT<char, wchar_t>;

namespace {

// These have the empty strings built first, so that they outlive every global that holds a string.
DUVI_EARLY_GLOBAL const NarrowString gEmptyNarrowString;
DUVI_EARLY_GLOBAL const WideString gEmptyWideString;

}  // namespace
}  // namespace Duvi
