#include "Benchmarks/Benchmark.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace Benchmarks {
namespace {

constexpr int kRounds = 21;

struct Entry {
    double limit;
    std::function<double()> measure;
};

std::map<std::string, Entry>& GetEntries() {
    static std::map<std::string, Entry> entries;
    return entries;
}

double TimeOneOperation(const Workload& workload) {
    const auto start = std::chrono::steady_clock::now();
    workload.run();
    const std::chrono::duration<double, std::nano> time = std::chrono::steady_clock::now() - start;
    return time.count() / static_cast<double>(workload.operations);
}

double ReportMedian(const Workload& workload, std::vector<double> times) {
    std::ranges::sort(times);
    const double median = times[times.size() / 2];
    std::printf("    %s: %.1f ns\n", workload.label.c_str(), median);
    return median;
}

bool RunMatching(std::string_view filter, bool enforceLimits) {
    bool matched = filter.empty();
    bool missed = false;
    for (const auto& [name, entry] : GetEntries()) {
        if (name.find(filter) == name.npos)
            continue;
        const double figure = entry.measure();
        const bool ok = figure <= entry.limit;
        std::printf("%s %.2f (limit %g) %s\n", name.c_str(), figure, entry.limit,
                    ok ? "ok" : "MISS");
        std::fflush(stdout);
        matched = true;
        missed |= !ok;
    }
    if (!matched)
        std::puts("error: no benchmark has that name");
    return matched && !(missed && enforceLimits);
}

}  // namespace

Benchmark::Benchmark(std::string name, double limit, std::function<double()> measure) {
    GetEntries().emplace(std::move(name), Entry{limit, std::move(measure)});
}

double CompareTimes(const Workload& subject, const Workload& baseline) {
    // The first run pays for cold caches and empty pools.
    subject.run();
    baseline.run();

    std::vector<double> subjectTimes, baselineTimes;
    for (int round = 0; round < kRounds; ++round) {
        subjectTimes.push_back(TimeOneOperation(subject));
        baselineTimes.push_back(TimeOneOperation(baseline));
    }
    const double subjectTime = ReportMedian(subject, subjectTimes);
    return subjectTime / ReportMedian(baseline, baselineTimes);
}

}  // namespace Benchmarks

int main(int argc, char** argv) {
    std::string_view filter;
    bool enforceLimits = true;
    for (const std::string_view argument : std::vector(argv + 1, argv + argc)) {
        if (argument == "--no-limits")
            enforceLimits = false;
        else
            filter = argument;
    }

    try {
        return Benchmarks::RunMatching(filter, enforceLimits) ? 0 : 1;
    } catch (const std::exception& error) {
        std::printf("error: %s\n", error.what());
        return 1;
    }
}
