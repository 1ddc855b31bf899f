#pragma once

#include "DuviFramework/Utilities/Storage/ReuseAllocator.h"
#include "DuviFramework/Utilities/Storage/Variants/VariantContents.h"

namespace Duvi {

// Each module has its own pair. They outlive that module's ordinary globals.
extern ReuseAllocator<LVariantEx, 2048> gVariantExPool;
extern ReuseAllocator<LVariantContents, 2048> gVariantContentsPool;

}  // namespace Duvi
