#pragma once

#include "DuviFramework/Utilities/Storage/VariantEx.h"

namespace Duvi {

/// A value's name and contents, for LRegistryKey's GetValue and SetValue.
struct LRegistryValue : virtual LRefCountedObject {
    WideString name;
    VariantEx value;
};

}  // namespace Duvi
