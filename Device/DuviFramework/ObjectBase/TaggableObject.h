#pragma once

#include "DuviFramework/ObjectBase/RCPtr.h"

namespace Duvi {

/// A counted object that keeps one other, of its user's choice, alive with it.
class LTaggableObject : public virtual LRefCountedObject {
public:
    const RCPtr<LRefCountedObject>& GetTag() const { return mTag; }
    void SetTag(const RCPtr<LRefCountedObject>& tag) { mTag = tag; }

private:
    RCPtr<LRefCountedObject> mTag;
};

}  // namespace Duvi
