#pragma once

// The library's own classes live in the global namespace and use the framework's integer names.
// A host never sees this header.

#include "DuviFramework/ObjectBase/Types.h"

using Duvi::i16;
using Duvi::i32;
using Duvi::i64;
using Duvi::i8;
using Duvi::u16;
using Duvi::u32;
using Duvi::u64;
using Duvi::u8;
