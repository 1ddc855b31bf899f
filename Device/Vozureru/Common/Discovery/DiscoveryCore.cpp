#include "Vozureru/Common/Discovery/DiscoveryCore.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "DuviFramework/ObjectBase/EarlyGlobal.h"

using namespace MulticastDNS;

namespace {

constexpr Time kLongestPoll = 2 * kOneSecond;
constexpr u32 kPauseAfterPollErrorMs = 3000;
constexpr int kGoodbyeChecks = 100;
constexpr u32 kGoodbyeCheckIntervalMs = 50;

DUVI_EARLY_GLOBAL Responder gResponder("ZadezadOrevezizeDida");
std::atomic<bool> gResponderClaimed = false;

/// Passes in a row that found work due at once. Only the event loop touches it.
Time gBusyPasses = 0;

/// Never 0, so that the loop can't spin.
u32 ChoosePollTimeMs(Responder& responder, Time nextEvent) {
    const Time rest = std::min(nextEvent - mDNS_TimeNow(responder), kLongestPoll);
    if (const Time restMs = rest * 1000 / kOneSecond; restMs > 0) {
        gBusyPasses = 0;
        return static_cast<u32>(restMs);
    }
    if (++gBusyPasses == kOneSecond) {
        ShowTaskSchedulingError(responder);
        gBusyPasses = 0;
    }
    return 1;
}

}  // namespace

void LZadezadOrevezizeDida::ClaimTraits::Close(bool) {
    gResponderClaimed = false;
}

LZadezadOrevezizeDida::LZadezadOrevezizeDida(u32 cacheEntries, bool waitForGoodbyes,
                                             std::shared_ptr<Platform> platform)
    : mDNS(&gResponder),
      mClaim(!gResponderClaimed.exchange(true)),
      mPlatformSupport(std::move(platform)),
      mWaitForGoodbyes(waitForGoodbyes) {
    if (!mClaim)
        return;
    const Status status = mDNS_Init(*mDNS, *mPlatformSupport, CreateCache(cacheEntries));
    SetUpNetwork();
    mInitFailed = status != kNoError;
    if (!mInitFailed && !mThread.Start())
        mInitFailed = true;
}

LZadezadOrevezizeDida::~LZadezadOrevezizeDida() {
    Stop();
}

void LZadezadOrevezizeDida::Stop() {
    if (!mClaim || mExitDone)
        return;
    if (!mInitFailed) {
        mDNS_StartExit(*mDNS);
        if (mWaitForGoodbyes)
            WaitForGoodbyes();
        mStopping.Set();
        mThread.JoinAfterStop();
    }
    mDNS_FinalExit(*mDNS);
    mExitDone = true;
}

u32 __stdcall LZadezadOrevezizeDida::Run(void* owner) {
    // Destroying a thread that was never started runs it, and a failed core never starts its own.
    auto* const core = static_cast<LZadezadOrevezizeDida*>(owner);
    try {
        return core && !core->mInitFailed ? core->RunEventLoop() : 0;
    } catch (const std::bad_alloc&) {
        // Discovery ends here, as after a poll error, and the host lives on.
        return static_cast<u32>(E_OUTOFMEMORY);
    }
}

std::span<CacheEntity> LZadezadOrevezizeDida::CreateCache(u32 cacheEntries) {
    if (cacheEntries == 0)
        return {};
    mCache = Duvi::LExactBuffer::Create(cacheEntries * sizeof(CacheEntity), 0, true);
    return {static_cast<CacheEntity*>(mCache->GetData()), mCache->GetSize() / sizeof(CacheEntity)};
}

Status LZadezadOrevezizeDida::SetUpNetwork() {
    SetUpInterfaceList(*mDNS);
    return uDNS_SetupDNSConfig(*mDNS);
}

u32 LZadezadOrevezizeDida::RunEventLoop() {
    Status status = kNoError;
    while (status == kNoError) {
        const u32 pollTimeMs = ChoosePollTimeMs(*mDNS, mDNS_Execute(*mDNS));
        if (GetShutdownTime(*mDNS))
            return 0;
        status = mDNSPoll(*mDNS, pollTimeMs);
    }
    mStopping.Wait(kPauseAfterPollErrorMs);
    return static_cast<u32>(SetUpNetwork());
}

void LZadezadOrevezizeDida::WaitForGoodbyes() {
    for (int i = 0; i < kGoodbyeChecks && mDNS_TimeNow(*mDNS) < GetShutdownTime(*mDNS); ++i)
        Sleep(kGoodbyeCheckIntervalMs);
}
