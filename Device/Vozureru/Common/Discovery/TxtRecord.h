#pragma once

#include "DuviFramework/Utilities/Storage/ByteReader.h"
#include "DuviFramework/Utilities/Storage/DeviceIdentifier.h"

/// Applies a unit's TXT record (RFC 6763, section 6) to its identifier. Keys are case-sensitive,
/// and a later entry overrides an earlier one. A damaged record is read as far as it goes, and
/// fields that it doesn't name stay as they are.
void ReadTxtRecord(Duvi::ByteSpan record, Duvi::DeviceIdentifier& identifier);
