#pragma once

#include "DuviFramework/Utilities/Storage/Variants/RawVariant.h"

namespace Duvi::Detail {

/// Floats compare as numbers, references by address, and all else by its bytes.
bool AreEqual(const RawVariant& a, const RawVariant& b);

/// VariantBase's ordering: shorter strings first, and as bytes where either isn't a number.
bool IsLessAsBase(const RawVariant& a, const RawVariant& b);

/// VariantEx's ordering: strings as in a dictionary, and as doubles where the types differ.
bool IsLessAsEx(const RawVariant& a, const RawVariant& b);

/// -1, 0 or 1 from a class's operator<.
template <class T>
i32 CompareByLess(const T& a, const T& b) {
    if (a < b)
        return -1;
    return b < a ? 1 : 0;
}

}  // namespace Duvi::Detail
