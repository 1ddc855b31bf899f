#pragma once

#include <string>

#include "DuviFramework/Utilities/Storage/StringT.h"
#include "DuviFramework/Utilities/Storage/Variants/RawVariant.h"

namespace Duvi::Detail {

/// Appends the value's text. An array takes a line for each element, indented for `level`.
void AppendText(std::string& text, const RawVariant& value, u32 level);

/// What an array's text starts with, and what precedes each of its elements.
std::string FormatArrayHeading(u32 count);
std::string FormatElementLabel(u32 index, u32 level);

WideString EscapeXML(const WideString& text);

}  // namespace Duvi::Detail
