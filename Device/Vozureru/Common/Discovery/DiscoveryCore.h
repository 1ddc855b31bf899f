#pragma once

#include <memory>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "DuviFramework/ObjectBase/RCPtr.h"
#include "DuviFramework/ObjectBase/RefCountedObject.h"
#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/Storage/CountedBuffer.h"
#include "DuviFramework/Utilities/System/Event.h"
#include "DuviFramework/Utilities/System/Thread.h"
#include "Vozureru/MulticastDNS/Responder.h"

/// The discovery core: the owner of the process's one multicast DNS responder, and of the thread
/// that drives it. Derived classes ask the questions.
///
/// The responder serves one core at a time: a further one fails, and never touches it. A core must
/// not be stopped or destroyed from one of the responder's callbacks, which run on that thread.
class LZadezadOrevezizeDida : public virtual Duvi::LRefCountedObject {
public:
    LZadezadOrevezizeDida(
        u32 cacheEntries, bool waitForGoodbyes,
        std::shared_ptr<MulticastDNS::Platform> platform = MulticastDNS::CreateSocketPlatform());
    ~LZadezadOrevezizeDida() override;

    /// Waits for the event loop to end, and closes the network. Harmless to repeat.
    void Stop();

protected:
    /// A core that failed has no event loop, and `mDNS` may be another core's.
    bool HasFailed() const { return mInitFailed; }

    /// For derived classes to serialise their calls into the responder. It comes before the
    /// responder's own lock, so no callback may take it.
    Duvi::Mutex mLock;
    MulticastDNS::Responder* const mDNS;

private:
    struct ClaimTraits {
        using Type = bool;
        static bool Invalid() { return false; }
        static void Close(bool);
    };

    static u32 __stdcall Run(void* owner);

    std::span<MulticastDNS::CacheEntity> CreateCache(u32 cacheEntries);
    MulticastDNS::Status SetUpNetwork();
    u32 RunEventLoop();
    void WaitForGoodbyes();

    /// The sole right to `*mDNS`.
    const Duvi::UniqueResource<ClaimTraits> mClaim;
    const std::shared_ptr<MulticastDNS::Platform> mPlatformSupport;
    const bool mWaitForGoodbyes;
    bool mInitFailed = true;
    bool mExitDone = false;
    Duvi::TrafficLight mStopping;
    Duvi::RCPtr<Duvi::LIBuffer> mCache;
    /// Last, so that it has ended before anything that it uses is destroyed.
    Duvi::Thread mThread{&Run, this};
};
