#pragma once

#include <utility>

#include "DuviFramework/ObjectBase/Types.h"

// Plain loads and stores of a word. They are not atomic: threads that share a word need a lock.

namespace Duvi {

inline u32 ReadWord(const u32* word) {
    return *word;
}

inline void WriteWord(u32* word, u32 value) {
    *word = value;
}

/// Returns the previous value.
inline u32 ExchangeWord(u32* word, u32 value) {
    return std::exchange(*word, value);
}

}  // namespace Duvi
