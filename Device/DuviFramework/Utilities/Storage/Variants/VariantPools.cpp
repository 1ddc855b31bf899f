/*
 * Supplies memory for LVariantEx and LVariantContents objects from one pool per class, and defines
 * the shared default values. A block has to return to the pool it came from.
 */
#include "DuviFramework/Utilities/Storage/Variants/VariantPools.h"

#include "DuviFramework/ObjectBase/EarlyGlobal.h"
#include "DuviFramework/Utilities/Storage/VariantFast.h"

namespace Duvi {

DUVI_EARLY_GLOBAL ReuseAllocator<LVariantEx, 2048> gVariantExPool(true);
DUVI_EARLY_GLOBAL ReuseAllocator<LVariantContents, 2048> gVariantContentsPool(true);
// Defined after the pools, so built after them and destroyed before them.
DUVI_EARLY_GLOBAL const VariantFast gDefaultVariantFast;
DUVI_EARLY_GLOBAL const VariantEx gDefaultVariantEx;

void* LVariantEx::operator new(std::size_t size) {
    return gVariantExPool.Allocate(size);
}

void LVariantEx::operator delete(void* block) {
    gVariantExPool.Free(block);
}

void* LVariantContents::operator new(std::size_t size) {
    return gVariantContentsPool.Allocate(size);
}

void LVariantContents::operator delete(void* block) {
    gVariantContentsPool.Free(block);
}

}  // namespace Duvi
