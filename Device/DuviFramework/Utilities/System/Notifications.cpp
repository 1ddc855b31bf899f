#include "DuviFramework/Utilities/System/Notifications.h"

#include "DuviFramework/ObjectBase/EarlyGlobal.h"

namespace Duvi {

DUVI_EARLY_GLOBAL ReuseAllocator<LTimeAndData, 100> gTimeAndDataPool(false);
DUVI_EARLY_GLOBAL ReuseAllocator<LMidiCaptureNotificationData, 16> gMidiCapturePool(true);

void* LTimeAndData::operator new(std::size_t size) {
    return gTimeAndDataPool.Allocate(size);
}

void LTimeAndData::operator delete(void* block) {
    gTimeAndDataPool.Free(block);
}

void* LMidiCaptureNotificationData::operator new(std::size_t size) {
    return gMidiCapturePool.Allocate(size);
}

void LMidiCaptureNotificationData::operator delete(void* block) {
    gMidiCapturePool.Free(block);
}

}  // namespace Duvi
