#pragma once

#include <optional>
#include <span>

#include "DuviFramework/Utilities/Storage/CountedBuffer.h"
#include "DuviFramework/Utilities/Storage/Variants/RawVariant.h"

// A variant's wire form: a head, then the value's bytes. Those of an array are its elements' forms,
// back to back. Nothing that is read here is trusted, and nothing is copied.

namespace Duvi::Detail {

struct FormHead {
    /// Of the whole form, this head included.
    u32 total;
    u32 version;
    u32 type;
};
static_assert(sizeof(FormHead) == 12);

enum class FormStatus { kRead, kBadHead, kBadPayload };

struct ParsedForm {
    FormStatus status;
    /// Points into the form. Empty after a failure, except that a reference leaves a buffer.
    RawVariant value;
};

/// Reads the form at the front of `bytes`, without looking into an array.
ParsedForm ParseForm(ByteSpan bytes);

/// Steps through an array's bytes. The first length that is impossible ends the array.
class ElementWalker {
public:
    explicit ElementWalker(ByteSpan elements) : mReader(elements) {}

    std::optional<ByteSpan> NextForm() {
        const u32 total = mReader.Peek<u32>().value_or(0);
        return total < sizeof(FormHead) ? std::nullopt : mReader.ReadBytes(total);
    }

    std::optional<RawVariant> Next() {
        const std::optional<ByteSpan> form = NextForm();
        return form ? std::optional(ParseForm(*form).value) : std::nullopt;
    }

    bool IsAtEnd() const { return mReader.IsAtEnd(); }

private:
    ByteReader mReader;
};

u32 CountElements(ByteSpan elements);

enum class ArrayShape {
    /// Reading every element and writing it again would give the same bytes.
    kCanonical,
    kIrregular,
    /// Deeper than kMaxVariantDepth, the array itself counted.
    kTooDeep,
};

/// `depth` is that of the array that holds the elements, the outermost being 1.
ArrayShape InspectElements(ByteSpan elements, u32 depth = 1);

/// Throws std::bad_alloc for a payload that no head could describe.
inline u32 GetFormSize(u64 payloadSize) {
    return CheckedSize(sizeof(FormHead) + payloadSize);
}

/// Whether Serialize can write a form of `total` bytes, and report that it did.
bool CanHoldForm(const void* buffer, u32 size, u32 total);

/// Writes forms one behind the other, into room that the caller has measured.
class FormWriter {
public:
    explicit FormWriter(std::span<u8> room) : mRoom(room) {}

    void Write(const RawVariant& value);

    /// An array of whatever `writeElements` writes. Its length is filled in afterwards, so that no
    /// level has to measure those below it.
    template <class WriteElements>
    void WriteArray(WriteElements writeElements) {
        const std::size_t start = mSize;
        mSize += sizeof(FormHead);
        writeElements();
        WriteHeadAt(start, kVariantArray);
    }

    /// Copies forms that are already written.
    void WriteBytes(ByteSpan bytes);

    /// The elements as they read, which never takes more room than they have.
    void WriteCanonical(ByteSpan elements);

    ByteSpan GetWritten() const { return mRoom.first(mSize); }

private:
    void WriteHeadAt(std::size_t start, u32 type);

    std::span<u8> mRoom;
    std::size_t mSize = 0;
};

/// The work of VariantEx's and VariantFast's SerializeToBuffer. A `buffer` that others hold, the
/// value itself among them, is copied before it is written.
i32 SerializeToBuffer(const IVariant& value, ConstRCPtr<LIBuffer>& buffer, u32 offset);

}  // namespace Duvi::Detail
