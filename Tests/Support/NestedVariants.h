#pragma once

#include "DuviFramework/Utilities/Storage/VariantFast.h"
#include "Support/Hex.h"

namespace Support {

/// A VariantBase of `depth` arrays, each the only element of the one around it, the innermost
/// holding the forms in `innermost`. Its bytes are written at once: Deserialize takes no more than
/// 64 levels, and SetArray would copy them once for each level.
Duvi::VariantBase NestedBase(Duvi::u32 depth, const Bytes& innermost = {});

/// The same arrays, with nothing in the innermost, as a host builds them with AppendItem.
Duvi::VariantFast NestedFast(Duvi::u32 depth);

}  // namespace Support
