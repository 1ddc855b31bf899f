#pragma once

#include <windows.h>

#include <cstddef>
#include <span>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/Storage/ByteReader.h"

namespace Support {

/// Bytes that end at a no-access page, so that touching the first byte past them crashes the test.
class GuardedBuffer {
public:
    /// Holds `size` zeros.
    explicit GuardedBuffer(std::size_t size);
    explicit GuardedBuffer(Duvi::ByteSpan bytes);

    /// Replaces the contents with a copy of `bytes` and returns it. Pages are reused where they
    /// suffice, so a long loop should keep one buffer.
    std::span<Duvi::u8> Assign(Duvi::ByteSpan bytes);

    std::span<Duvi::u8> Get() const { return mBytes; }

private:
    struct PagesTraits {
        using Type = void*;
        static void* Invalid() { return nullptr; }
        static void Close(void* pages) { VirtualFree(pages, 0, MEM_RELEASE); }
    };

    void Resize(std::size_t size);

    Duvi::UniqueResource<PagesTraits> mPages;
    std::size_t mCapacity = 0;
    std::span<Duvi::u8> mBytes;
};

}  // namespace Support
