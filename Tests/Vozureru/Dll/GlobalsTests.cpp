#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

#include "DuviFramework/Utilities/Storage/VariantBase.h"
#include "Support/DriverRegistry.h"
#include "Support/LoadedLibrary.h"
#include "Support/ProcessProbes.h"

namespace {

// Counts the allocated blocks, of every heap, that begin with `text`.
int CountHeapBlocks(std::wstring_view text = {}) {
    HANDLE heaps[64];
    const DWORD heapCount = GetProcessHeaps(std::size(heaps), heaps);
    int count = 0;
    for (const HANDLE heap : std::span(heaps, heapCount <= std::size(heaps) ? heapCount : 0)) {
        HeapLock(heap);
        for (PROCESS_HEAP_ENTRY block{}; HeapWalk(heap, &block);) {
            const std::wstring_view contents(static_cast<const wchar_t*>(block.lpData),
                                             block.cbData / sizeof(wchar_t));
            count += (block.wFlags & PROCESS_HEAP_ENTRY_BUSY) && contents.starts_with(text);
        }
        HeapUnlock(heap);
    }
    return count;
}

TEST(Globals, ThatNoExportReachesAreBuiltAtLoadAndDestroyedAtUnload) {
    // No file holds this text: only a global's constructor joins it.
    constexpr std::wstring_view kJoined = LR"(SharedComponents\NonClientLists)";
    const int before = CountHeapBlocks(kJoined);
    {
        const Support::LoadedLibrary dll;
        EXPECT_EQ(CountHeapBlocks(kJoined), before + 1);
    }
    EXPECT_EQ(CountHeapBlocks(kJoined), before);
}

TEST(Globals, LeaveNoHandleOrMemoryBehindInTwoHundredLoads) {
    constexpr int kLoads = 200;
    Support::DriverRegistry registry;
    registry.AddInstance();
    const auto loadUseAndFree = [] {
        Duvi::VariantBase devices;
        ASSERT_EQ(Support::LoadedLibrary().FindDevices(nullptr, 0, devices), 0);
        ASSERT_EQ(devices.GetCount(), 1u);
        ASSERT_EQ(GetModuleHandleW(Support::LoadedLibrary::kFileName), nullptr);
    };

    Support::LoadedLibrary().PinImports();
    loadUseAndFree();
    const int handles = Support::CountOpenHandles();
    const int blocks = CountHeapBlocks();
    for (int i = 0; i < kLoads && !HasFailure(); ++i)
        loadUseAndFree();
    EXPECT_EQ(Support::CountOpenHandles(), handles);
    // The compiler's lock for local statics, a few bytes, stays from each load. Nothing else may.
    EXPECT_LT(CountHeapBlocks() - blocks, kLoads + kLoads / 2);
}

}  // namespace
