#include "Support/ByteMutator.h"

#include <algorithm>
#include <iterator>

namespace Support {
namespace {

enum class Fault { kFlipBit, kSetByte, kSetWord, kRemoveRun, kRepeatRun, kCut, kCount };

constexpr std::size_t kMaxFaults = 4;
constexpr std::size_t kMaxRun = 16;
constexpr Duvi::u32 kBoundaryWords[] = {0,          1,          0x7F,       0x80,
                                        0xFF,       0xFFFF,     0x10000,    0x40000000,
                                        0x7FFFFFFF, 0x80000000, 0xFFFFFFF8, 0xFFFFFFFF};

}  // namespace

Bytes ByteMutator::Mutate(Duvi::ByteSpan bytes) {
    Bytes damaged(bytes.begin(), bytes.end());
    for (std::size_t faults = 1 + Below(kMaxFaults); faults > 0 && !damaged.empty(); --faults)
        AddFault(damaged);
    return damaged;
}

void ByteMutator::AddFault(Bytes& bytes) {
    const auto at = bytes.begin() + Below(bytes.size());
    const std::size_t rest = bytes.end() - at;
    const auto runEnd = at + 1 + Below(std::min(rest, kMaxRun));

    switch (static_cast<Fault>(Below(static_cast<std::size_t>(Fault::kCount)))) {
        case Fault::kFlipBit:
            *at ^= 1 << Below(8);
            break;
        case Fault::kSetByte:
            *at = static_cast<Duvi::u8>(mRandom());
            break;
        case Fault::kSetWord: {
            const auto word = Duvi::BytesOf(kBoundaryWords[Below(std::size(kBoundaryWords))]);
            std::copy_n(word.begin(), std::min(word.size(), rest), at);
            break;
        }
        case Fault::kRemoveRun:
            bytes.erase(at, runEnd);
            break;
        case Fault::kRepeatRun: {
            const Bytes run(at, runEnd);
            bytes.insert(at, run.begin(), run.end());
            break;
        }
        default:
            bytes.erase(at, bytes.end());
    }
}

}  // namespace Support
