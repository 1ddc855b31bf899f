#include <windows.h>

#include <memory>

#include "Benchmarks/Benchmark.h"
#include "DuviFramework/ObjectBase/Mutex.h"
#include "DuviFramework/ObjectBase/RCPtr.h"
#include "DuviFramework/Utilities/System/LightMutex.h"

namespace Benchmarks {
namespace {

constexpr std::size_t kRounds = 1'000'000;

template <class Lock>
Workload Locking(const char* label, Lock& lock) {
    return {label, kRounds, [&lock] {
                for (std::size_t i = 0; i < kRounds; ++i) {
                    const typename Lock::ScopedLock held(&lock);
                    KeepAlive(lock);
                }
            }};
}

template <class Pointer>
Workload Copying(const char* label, const Pointer& pointer) {
    return {label, kRounds, [&pointer] {
                for (std::size_t i = 0; i < kRounds; ++i) {
                    const Pointer copy = pointer;
                    KeepAlive(copy);
                }
            }};
}

const Benchmark kLightMutex("lightmutex-vs-critical-section", 1.2, [] {
    Duvi::LightMutex light;
    Duvi::Mutex section;
    return CompareTimes(Locking("LightMutex", light), Locking("critical section", section));
});

// LEvent has the object base as a virtual base, like nearly every counted class.
const Benchmark kCountedPointer("rcptr-copy-vs-shared_ptr", 1.5, [] {
    const auto counted = Duvi::MakeRC<Duvi::LEvent>();
    const auto shared = std::make_shared<int>();
    return CompareTimes(Copying("RCPtr", counted), Copying("shared_ptr", shared));
});

}  // namespace
}  // namespace Benchmarks
