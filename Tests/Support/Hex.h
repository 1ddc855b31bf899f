#pragma once

#include <string_view>
#include <vector>

#include "DuviFramework/ObjectBase/Types.h"

namespace Support {

using Bytes = std::vector<Duvi::u8>;

/// The bytes that pairs of hexadecimal digits spell, in order: Hex("01 00 ff7f"). White space may
/// stand between pairs. Throws std::invalid_argument for anything else.
Bytes Hex(std::string_view digits);

}  // namespace Support
