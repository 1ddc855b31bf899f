#pragma once

#include <limits>
#include <new>

#include "DuviFramework/ObjectBase/Types.h"

namespace Duvi {

/// A source of raw memory. Failure gives null, and leaves the block given to Realloc as it was.
class IAllocator {
public:
    virtual void* Alloc(u32 size) = 0;
    virtual void* AllocZeroed(u32 count, u32 size) = 0;
    virtual void* Realloc(void* block, u32 size) = 0;
    virtual void Free(void* block) = 0;

protected:
    ~IAllocator() = default;
};

/// The C run-time's heap.
class SystemAllocator final : public IAllocator {
public:
    void* Alloc(u32 size) override;
    void* AllocZeroed(u32 count, u32 size) override;
    void* Realloc(void* block, u32 size) override;
    void Free(void* block) override;
};

/// The one system allocator. It is usable before and after every constructor and destructor.
IAllocator* GetSystemAllocator();

/// Narrows a size that was computed in 64 bits, so that it couldn't wrap. Throws std::bad_alloc
/// when it doesn't fit, as no buffer could hold it.
inline u32 CheckedSize(u64 size) {
    if (size > std::numeric_limits<u32>::max())
        throw std::bad_alloc();
    return static_cast<u32>(size);
}

}  // namespace Duvi
