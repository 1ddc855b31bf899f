#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Benchmarks/Benchmark.h"
#include "DuviFramework/Utilities/Storage/ParamSets.h"
#include "Support/HeapCalls.h"

namespace Benchmarks {
namespace {

using namespace Duvi;

constexpr u32 kSmallCount = 1'000;
constexpr u32 kLargeCount = 100'000;

void Require(bool condition) {
    if (!condition)
        throw std::runtime_error("a parameter set came out wrong");
}

// A set that was built entry by entry, so that writing it has to visit every value.
struct SampleSet {
    explicit SampleSet(u32 count) : entries(count) {
        for (u32 id = 0; id < count; ++id) {
            VariantFast fields[3];
            fields[0].SetFloat(0.5f);
            fields[1].SetInt32(static_cast<i32>(id));
            items.push_back(&entries[id].SetArray(fields, 3));
        }
        set.SetArray(entries.data(), count);
        bytes.resize(set.GetSerializedSize());
        Write();
    }

    void Write() { Require(set.Serialize(bytes.data(), set.GetSerializedSize()) > 0); }

    // Takes every entry apart as well, since Deserialize puts that work off.
    void Read() {
        ParamValuesT<VariantFast> read;
        Require(read.Deserialize(bytes.data(), static_cast<u32>(bytes.size())) == 0);
        VariantFast value;
        ParamKey key;
        for (u32 i = 0; i < entries.size(); ++i)
            Require(read.GetAt(i, value, key.id, key.qualifier) == 0);
    }

    void Build() {
        VariantFast built;
        built.SetArrayFromVariants(items.data(), static_cast<u32>(items.size()));
        Require(built.GetCount() == items.size());
    }

    std::vector<VariantFast> entries;
    std::vector<const IVariant*> items;
    VariantFast set;
    std::vector<u8> bytes;
};

Workload Repeating(SampleSet& sample, void (SampleSet::*work)()) {
    const std::size_t count = sample.entries.size();
    return {"an entry of " + std::to_string(count), kLargeCount, [&sample, work, count] {
                for (std::size_t done = 0; done < kLargeCount; done += count)
                    (sample.*work)();
            }};
}

double MeasureGrowth(void (SampleSet::*work)()) {
    SampleSet small(kSmallCount);
    SampleSet large(kLargeCount);
    return CompareTimes(Repeating(large, work), Repeating(small, work));
}

const Benchmark kWrite("set-write-growth", 3, [] { return MeasureGrowth(&SampleSet::Write); });
const Benchmark kRead("set-read-growth", 3, [] { return MeasureGrowth(&SampleSet::Read); });
const Benchmark kBuild("set-from-variants-growth", 3,
                       [] { return MeasureGrowth(&SampleSet::Build); });

const Benchmark kAllocations("set-write-allocations", 2, [] {
    SampleSet sample(kSmallCount);
    Require(Support::CountHeapCalls([&] { sample.Build(); }) > 0);  // The counter works.
    return Support::CountHeapCalls([&] { sample.Write(); });
});

}  // namespace
}  // namespace Benchmarks
