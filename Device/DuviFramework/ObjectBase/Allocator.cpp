#include "DuviFramework/ObjectBase/Allocator.h"

#include <cstdlib>

namespace Duvi {
namespace {

constinit SystemAllocator gSystemAllocator;

}  // namespace

void* SystemAllocator::Alloc(u32 size) {
    return std::malloc(size);
}

void* SystemAllocator::AllocZeroed(u32 count, u32 size) {
    return std::calloc(count, size);
}

void* SystemAllocator::Realloc(void* block, u32 size) {
    return std::realloc(block, size);
}

void SystemAllocator::Free(void* block) {
    std::free(block);
}

IAllocator* GetSystemAllocator() {
    return &gSystemAllocator;
}

}  // namespace Duvi
