#pragma once

#include <concepts>
#include <cstdarg>
#include <string_view>

#include "DuviFramework/ObjectBase/Stringable.h"
#include "DuviFramework/Utilities/Storage/ByteText.h"
#include "DuviFramework/Utilities/Storage/CountedBuffer.h"

namespace Duvi {

/// The `maxLength` that takes a text whole.
inline constexpr u32 kWholeText = 0x7FFFFFFE;

/// Zero-terminated text of `T` units: WideString or NarrowString. `U` is the other one's unit.
/// Lengths and positions count units, which are never interpreted. A null text is an empty one.
///
/// Copies share one buffer, which nobody writes to, so they may live on different threads; one
/// string is for one thread at a time. Between Lock and Unlock a string has its buffer to itself
/// and is changed in place: += grows that buffer, and any other change that doesn't fit in it
/// throws a runtime error.
///
/// An argument may be the string itself or a part of its text. A conversion from the other
/// encoding keeps what precedes the first malformed sequence.
template <class T, class U>
class StringT {
    static constexpr bool kIsNarrow = std::same_as<T, char>;

public:
    using View = std::basic_string_view<T>;

    StringT();
    StringT(const StringT& other);
    StringT(const T* text);
    explicit StringT(View text);
    explicit StringT(T character);
    explicit StringT(const U* text);
    explicit StringT(const StringT<U, T>& other);

    /// Shares a buffer that holds exactly one terminated text, and copies the text of any other.
    explicit StringT(const ConstRCPtr<LIBuffer>& buffer) requires kIsNarrow;

    virtual ~StringT() = default;

    static const StringT& Empty();

    const T* GetText() const { return static_cast<const T*>(mBuffer->GetData()); }
    u32 GetLength() const;
    View GetView() const { return {GetText(), GetLength()}; }
    const ConstRCPtr<LIBuffer>& GetBuffer() const { return mBuffer; }
    bool IsEmpty() const { return *GetText() == 0; }

    bool operator==(const StringT& other) const { return GetView() == other.GetView(); }
    bool operator==(const T* text) const { return text ? GetView() == text : IsEmpty(); }
    bool EndsWith(const StringT& suffix) const { return GetView().ends_with(suffix.GetView()); }

    /// The index of the last such unit, or -1.
    i32 ReverseFind(T character) const { return static_cast<i32>(GetView().rfind(character)); }

    /// The part of the text that lies in the window. A negative `start` counts from the end.
    [[nodiscard]] StringT Mid(i32 start, u32 count) const;
    [[nodiscard]] StringT Mid(i32 start) const;

    /// A wide text is reversed unit by unit, a narrow one character by character.
    [[nodiscard]] StringT Reverse() const;

    StringT& operator=(const StringT& other);
    void Assign(const T* text, u32 maxLength);
    void Assign(const U* text, u32 maxLength);
    void Clear();

    StringT& operator+=(const StringT& other);
    [[nodiscard]] StringT operator+(const StringT& other) const;

    /// These return 0, or E_INVALIDARG for a position beyond the length.
    i32 Insert(u32 position, const StringT& text);
    i32 Insert(u32 position, const T* text, u32 maxLength);
    i32 Insert(u32 position, const U* text, u32 maxLength);

    /// A replacement of 0 changes nothing.
    StringT& ReplaceAnyOf(const T* characters, T replacement);

    /// Keeps the first token, and returns all that follows the delimiter that ended it.
    StringT SplitFirstToken(const StringT& delimiters);

    /// Returns `size` writable units, the last of them the terminator; 0 asks for the text as it
    /// is. Returns null when the string is already locked.
    T* Lock(u32 size);

    /// Ends the text at its first 0 unit. Returns 0, or 1 when the string wasn't locked.
    u32 Unlock();

    /// Formats as ISO C's printf does: in both classes "%s" takes narrow text and "%ls" wide. A
    /// result of more than 16,383 units is empty, never cut short. A width or precision must not
    /// come from outside: the run-time makes room for it on the stack.
    [[nodiscard]] static StringT Format(const T* format, ...);
    [[nodiscard]] static StringT Format(const U* format, ...);
    [[nodiscard]] static StringT FormatV(const T* format, std::va_list arguments);
    StringT& AssignFormat(const T* format, ...);

    /// Decimal, padded with zeros to `width` characters unless that is negative.
    template <std::integral Number>
    [[nodiscard]] static StringT FromNumber(Number value, i32 width = -1) {
        if constexpr (std::signed_integral<Number>)
            return Format("%0*lld", LimitDigits(width), static_cast<long long>(value));
        else
            return Format("%0*llu", LimitDigits(width), static_cast<unsigned long long>(value));
    }

    /// With `precision` decimals, or six when that is negative.
    [[nodiscard]] static StringT FromNumber(double value, i32 precision = -1);

    /// `encoding` is kEncodingHex or kEncodingBase64; any other gives the empty string.
    [[nodiscard]] static NarrowString Encode(u32 encoding, const u8* bytes, u32 count);

    /// Writes the bytes that the text stands for at `offset` of `out`, which is made or grown as
    /// needed, and copied first when others hold it. Base64 ends at the first character outside its
    /// alphabet, and `out` ends with it. Returns 0, E_INVALIDARG for an unknown encoding, or E_FAIL
    /// for a length that the encoding can't have or a bad hexadecimal digit.
    i32 Decode(u32 encoding, ConstRCPtr<LIBuffer>& out, u32 offset) const;

    /// These put a terminated text of this class into `out`. A negative `length` takes the source
    /// up to its terminator. They return 0, or E_FAIL when not all of it could be converted.
    static i32 ConvertFromWide(ConstRCPtr<LIBuffer>& out, const wchar_t* text,
                               i32 length) requires kIsNarrow;
    static i32 ConvertFromNarrow(ConstRCPtr<LIBuffer>& out, const char* text,
                                 i32 length) requires(!kIsNarrow);
    static i32 ConvertFromUTF32(ConstRCPtr<LIBuffer>& out, const u32* text, i32 length);

private:
    static i32 LimitDigits(i32 digits);
    static i32 ConvertFromOther(ConstRCPtr<LIBuffer>& out, const U* text, i32 length);

    bool IsLocked() const { return !mBuffer->IsShareable(); }
    T* GetUnits() { return static_cast<T*>(mBuffer->GetData()); }
    void SetText(View text);

    RCPtr<LIBuffer> mBuffer;
};

extern template class StringT<wchar_t, char>;
extern template class StringT<char, wchar_t>;

}  // namespace Duvi
