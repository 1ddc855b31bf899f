/*
 * Reads digits two at a time, skipping white space before each pair.
 */
#include "Support/Hex.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace Support {

Bytes Hex(std::string_view digits) {
    constexpr std::string_view kSpace = " \t\r\n";
    Bytes bytes;
    for (auto at = digits.find_first_not_of(kSpace); at != digits.npos;
         at = digits.find_first_not_of(kSpace, at + 2)) {
        const std::string_view pair = digits.substr(at, 2);
        Duvi::u8 byte = 0;
        const char* end = std::from_chars(pair.data(), pair.data() + pair.size(), byte, 16).ptr;
        // from_chars stops at the first character that is no digit, so a lone "7" or a split "7 f"
        // ends after one and is refused.
        if (end - pair.data() != 2)
            throw std::invalid_argument("not a hexadecimal byte: " + std::string(pair));
        bytes.push_back(byte);
    }
    return bytes;
}

}  // namespace Support
