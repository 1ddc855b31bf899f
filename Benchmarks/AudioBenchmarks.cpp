#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "Benchmarks/Benchmark.h"
#include "DuviFramework/Utilities/System/AudioBuffers.h"

namespace Benchmarks {
namespace {

constexpr Duvi::u32 kSamples = 4096;
constexpr std::size_t kCalls = 20'000;

struct alignas(64) Buffers {
    std::array<float, kSamples> source, gains, target;
};

double CompareMultiplyWithCopy() {
    const auto buffers = std::make_unique<Buffers>();
    Buffers& b = *buffers;
    b.source.fill(0.5f);
    b.gains.fill(0.25f);

    const auto multiply = [&] {
        for (std::size_t i = 0; i < kCalls; ++i)
            Duvi::MultiplyBuffer(b.target.data(), b.source.data(), b.gains.data(), kSamples);
        if (b.target.back() != 0.125f)
            throw std::runtime_error("wrong product");
    };
    const auto copy = [&] {
        for (std::size_t i = 0; i < kCalls; ++i) {
            std::memcpy(b.target.data(), b.source.data(), sizeof(b.source));
            KeepAlive(b.target);
        }
    };
    return CompareTimes({"MultiplyBuffer", kCalls, multiply}, {"memcpy", kCalls, copy});
}

const Benchmark kMultiply("multiply-buffer-vs-memcpy", 3, CompareMultiplyWithCopy);

}  // namespace
}  // namespace Benchmarks
