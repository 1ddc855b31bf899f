#include "Vozureru/Common/Network/WinsockUse.h"

#include "DuviFramework/ObjectBase/EarlyGlobal.h"
#include "DuviFramework/ObjectBase/Mutex.h"
#include "Vozureru/Common/Integers.h"
#include "Vozureru/Common/UniqueSocket.h"

namespace {

struct Library {
    Duvi::Mutex lock;
    u32 liveSocketCount = 0;
    UniqueWinsock winsock;
};

DUVI_EARLY_GLOBAL Library gLibrary;

}  // namespace

WinsockUse::WinsockUse() {
    const Duvi::Mutex::ScopedLock lock(&gLibrary.lock);
    ++gLibrary.liveSocketCount;
    if (!gLibrary.winsock)
        gLibrary.winsock = StartWinsock();
}

WinsockUse::~WinsockUse() {
    const Duvi::Mutex::ScopedLock lock(&gLibrary.lock);
    if (--gLibrary.liveSocketCount == 0)
        gLibrary.winsock.Reset();
}
