#pragma once

#include <cstddef>

#include "DuviFramework/ObjectBase/RefCountedObject.h"
#include "DuviFramework/Utilities/Storage/ReuseAllocator.h"

// The classes of the framework's notification layer. This library sends no such notifications, so
// it needs only enough of each class to point at it and, for the last two, to pool it.

namespace Duvi {

class LCategoryHeading : public virtual LRefCountedObject {};
class LNotification : public virtual LRefCountedObject {};
class LNotificationCenter : public virtual LRefCountedObject {};

class LNotificationDistributor : public virtual LRefCountedObject {
public:
    class LNotificationClientPool : public virtual LRefCountedObject {};
    class LNotificationRegisteredClientInfo : public virtual LRefCountedObject {};
};

/// Its pool has no lock: all objects must be made and destroyed by one thread at a time.
class LTimeAndData : public virtual LRefCountedObject {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* block);
};

class LMidiCaptureNotificationData : public virtual LRefCountedObject {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* block);
};

extern ReuseAllocator<LTimeAndData, 100> gTimeAndDataPool;
extern ReuseAllocator<LMidiCaptureNotificationData, 16> gMidiCapturePool;

}  // namespace Duvi
