#pragma once

#include <cstddef>
#include <random>

#include "DuviFramework/Utilities/Storage/ByteReader.h"
#include "Support/Hex.h"

namespace Support {

/// Damages well-formed input for a parser. A seed gives the same series in every build.
class ByteMutator {
public:
    explicit ByteMutator(Duvi::u32 seed) : mRandom(seed) {}

    /// A copy of `bytes` with one to four faults: a flipped bit, a changed byte, a word set to a
    /// boundary value, a run removed or repeated, or the end cut off.
    Bytes Mutate(Duvi::ByteSpan bytes);

    /// A number below `bound`, which must not be 0.
    std::size_t Below(std::size_t bound) { return mRandom() % bound; }

private:
    void AddFault(Bytes& bytes);

    std::mt19937 mRandom;
};

}  // namespace Support
