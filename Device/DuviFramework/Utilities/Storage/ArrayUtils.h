#pragma once

#include <algorithm>

#include "DuviFramework/ObjectBase/Exception.h"
#include "DuviFramework/Utilities/Storage/Iterable.h"

namespace Duvi::ArrayUtils {

/// Sorts `count` items from `start` on, in place and not stably. `sortsBefore` takes two items and
/// must be a strict weak order. Throws the out-of-range error when the range passes the end.
template <class ArrayType, class Predicate>
void Sort(ArrayType& array, Predicate sortsBefore, u32 start, u32 count) {
    if (count < 2)
        return;
    if (!IsRangeWithin(start, count, array.GetCount())) {
        Exception<std::out_of_range>::Throw(
            {"Duvi::ArrayUtils::Sort", "Utilities\\Storage\\ArrayUtils", 265});
    }
    std::sort(array.GetData() + start, array.GetData() + start + count, sortsBefore);
}

template <class ArrayType, class Predicate>
void Sort(ArrayType& array, Predicate sortsBefore) {
    Sort(array, sortsBefore, 0, array.GetCount());
}

/// Sorts an array of counted pointers by their objects' operator<.
template <class ArrayType>
void Sort(ArrayType& array) {
    Sort(array, [](const auto& left, const auto& right) { return *left < *right; });
}

}  // namespace Duvi::ArrayUtils
