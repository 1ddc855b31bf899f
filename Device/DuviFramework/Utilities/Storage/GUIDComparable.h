#pragma once

#include <windows.h>

#include <cstring>

namespace Duvi {

/// A GUID that starts as zero and compares by its 16 bytes, to be an array's item.
struct GUIDComparable : GUID {
    GUIDComparable() : GUID() {}
    GUIDComparable(const GUID& guid) : GUID(guid) {}

    bool operator==(const GUIDComparable& other) const {
        return std::memcmp(this, &other, sizeof(GUID)) == 0;
    }
};

static_assert(sizeof(GUIDComparable) == 16);

}  // namespace Duvi
