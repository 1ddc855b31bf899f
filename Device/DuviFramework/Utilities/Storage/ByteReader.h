#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

#include "DuviFramework/ObjectBase/Types.h"

namespace Duvi {

static_assert(std::endian::native == std::endian::little,
              "wire records are copied as they lie in memory");

using ByteSpan = std::span<const u8>;

inline ByteSpan AsBytes(const void* data, std::size_t size) {
    return {static_cast<const u8*>(data), size};
}

/// The bytes of one plain record, as it lies in memory.
template <class T>
ByteSpan BytesOf(const T& record) {
    static_assert(std::is_trivially_copyable_v<T>);
    return AsBytes(&record, sizeof(T));
}

/// Reads bytes that came from outside, front to back and never past their end. A read that
/// doesn't fit gives nothing and consumes nothing. The bytes are borrowed, and need no alignment.
class ByteReader {
public:
    explicit ByteReader(ByteSpan bytes) : mRest(bytes) {}

    /// The bytes not yet consumed.
    ByteSpan GetRest() const { return mRest; }
    bool IsAtEnd() const { return mRest.empty(); }

    [[nodiscard]] std::optional<ByteSpan> ReadBytes(std::size_t count) {
        if (count > mRest.size())
            return std::nullopt;
        const ByteSpan bytes = mRest.first(count);
        mRest = mRest.subspan(count);
        return bytes;
    }

    [[nodiscard]] bool Skip(std::size_t count) { return ReadBytes(count).has_value(); }

    /// Copies out a little-endian number or a plain record without consuming it.
    template <class T>
    [[nodiscard]] std::optional<T> Peek() const {
        static_assert(std::is_trivially_copyable_v<T>);
        if (sizeof(T) > mRest.size())
            return std::nullopt;
        T value;
        std::memcpy(&value, mRest.data(), sizeof(T));
        return value;
    }

    template <class T>
    [[nodiscard]] std::optional<T> Read() {
        const std::optional<T> value = Peek<T>();
        if (value)
            mRest = mRest.subspan(sizeof(T));
        return value;
    }

    /// Reads an unsigned number in network byte order.
    template <class T>
    [[nodiscard]] std::optional<T> ReadBigEndian() {
        static_assert(std::is_unsigned_v<T>);
        const std::optional<ByteSpan> bytes = ReadBytes(sizeof(T));
        if (!bytes)
            return std::nullopt;
        T value = 0;
        for (const u8 byte : *bytes)
            value = static_cast<T>(value << 8 | byte);
        return value;
    }

private:
    ByteSpan mRest;
};

}  // namespace Duvi
