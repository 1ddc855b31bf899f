#pragma once

#include "DuviFramework/Utilities/Storage/ByteReader.h"
#include "DuviFramework/Utilities/Storage/DeviceIdentifier.h"

/// Applies a unit's TXT record (RFC 6763, section 6) to its identifier. Keys are case-sensitive,
/// and of repeated ones the last counts. Entries before any damage still apply, and fields that
/// the record doesn't name stay as they are.
void ReadTxtRecord(Duvi::ByteSpan record, Duvi::DeviceIdentifier& identifier);
