#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "DuviFramework/Skinning/SkinGlobals.h"
#include "DuviFramework/Utilities/Storage/VariantFast.h"
#include "DuviFramework/Utilities/Storage/Variants/VariantPools.h"
#include "DuviFramework/Utilities/System/AudioBuffers.h"
#include "DuviFramework/Utilities/System/Notifications.h"

namespace Duvi {
namespace {

// Reaches each kind of global: empty strings, pools, default values and constants.
bool DoesTheFrameworkWork() {
    const VariantFast items[] = {VariantFast(1), VariantFast(2)};
    const RCPtr<LVariantFast> array = MakeRC<LVariantFast>();
    array->SetArray(items, 2);
    const RCPtr<LTimeAndData> time = MakeRC<LTimeAndData>();
    const RCPtr<LMidiCaptureNotificationData> capture = MakeRC<LMidiCaptureNotificationData>();

    return WideString().IsEmpty() && NarrowString().IsEmpty() &&
           WideString::Format("%d", 7) == L"7" && array->GetCount() == 2 &&
           VariantFast().GetInt32() == 0 && gSkinNames.skinExtension.dotted == L".skn" &&
           gSkinDefaults.fontText.mFonts.GetCount() == 1 &&
           gVariantContentsPool.GetFreeCount() < gVariantContentsPool.GetSlotCount() &&
           gTimeAndDataPool.GetFreeCount() == 0 && gMidiCapturePool.GetFreeCount() == 0;
}

struct HostGlobal {
    HostGlobal() { value.SetString("made before main"); }

    // GoogleTest has reported by now, so only the exit code can tell.
    ~HostGlobal() {
        if (text != L"text" || NarrowString(value.GetString()) != "made before main" ||
            !DoesTheFrameworkWork()) {
            std::puts("[  FAILED  ] the framework's globals didn't outlive the host's");
            std::fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 1);
        }
    }

    const bool didWorkBeforeMain = DoesTheFrameworkWork();
    const bool sawSSEBeforeMain = gSSESupported;
    const WideString text = L"text";
    VariantFast value;
};

// The linker happens to start a library's ordinary globals before those of a program. This priority
// takes that luck away.
#ifdef __GNUC__
[[gnu::init_priority(65'000)]]
#endif
HostGlobal gHostGlobal;

TEST(EarlyGlobal, FrameworkWorksBeforeAndAfterMain) {
    EXPECT_TRUE(gHostGlobal.didWorkBeforeMain);
    EXPECT_EQ(gHostGlobal.sawSSEBeforeMain, IsSSESupported());
}

}  // namespace
}  // namespace Duvi
