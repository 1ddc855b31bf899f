#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace Benchmarks {

/// One figure and the limit it must not exceed. Define it at namespace scope, in any file:
///
///     const Benchmark kCopy("copy-vs-memcpy", 1.5, [] {
///         return CompareTimes({"Copy", kCount, RunCopies}, {"memcpy", kCount, RunMemcpys});
///     });
///
/// `measure` throws when the work itself goes wrong, which fails the run whatever the limits.
class Benchmark {
public:
    Benchmark(std::string name, double limit, std::function<double()> measure);
};

/// One side of a comparison. A call of `run` does `operations` operations, and should last at least
/// a few milliseconds.
struct Workload {
    std::string label;
    std::size_t operations;
    std::function<void()> run;
};

/// The subject's median time for one operation over the baseline's. The two run in turns, so that
/// a busy machine slows both alike. Prints both times.
double CompareTimes(const Workload& subject, const Workload& baseline);

/// Keeps the optimiser from dropping the work that made `value`, or moving it out of a loop.
template <class T>
void KeepAlive(const T& value) {
#ifdef __GNUC__
    asm volatile("" : : "r"(&value) : "memory");
#else
    static const void* volatile sink;
    sink = &value;
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

}  // namespace Benchmarks
