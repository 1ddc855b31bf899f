#pragma once

#include "DuviFramework/ObjectBase/RefCountedObject.h"

// The classes of the framework's user interface. This library draws nothing, so it needs only
// enough of each class to hold it in counted pointers and their arrays.

namespace Duvi {

class LAppSkin : public virtual LRefCountedObject {};
class LApplicationDescriptor : public virtual LRefCountedObject {};
class LBitmap : public virtual LRefCountedObject {};
class LControl : public virtual LRefCountedObject {};
class LControlDescriptor : public virtual LRefCountedObject {};
class LControlIdentifier : public virtual LRefCountedObject {};
class LCreateParamTable : public virtual LRefCountedObject {};
class LDockedPart : public virtual LRefCountedObject {};
class LFont : public virtual LRefCountedObject {};
class LFontDescriptor : public virtual LRefCountedObject {};
class LKeyParam : public virtual LRefCountedObject {};
class LLayoutDescriptor : public virtual LRefCountedObject {};
class LLook : public virtual LRefCountedObject {};
class LLookDescriptor : public virtual LRefCountedObject {};
class LLookDescriptorBase : public virtual LRefCountedObject {};
class LLookTextDescriptor : public virtual LRefCountedObject {};
class LMeasurementRenderer : public virtual LRefCountedObject {};
class LNonClientList : public virtual LRefCountedObject {};
class LRenderContextInfo : public LRefCountedObject {};
class LRootWindow : public virtual LRefCountedObject {};
class LSkinDescriptor : public virtual LRefCountedObject {};
class LSkinIdentifier : public virtual LRefCountedObject {};
class LStringTable : public virtual LRefCountedObject {};
class LVisualPart : public virtual LRefCountedObject {};

}  // namespace Duvi
