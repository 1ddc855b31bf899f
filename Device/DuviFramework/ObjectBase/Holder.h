#pragma once

#include "DuviFramework/ObjectBase/RefCountedObject.h"

namespace Duvi {

/// One value that several owners share. It starts as zero.
template <class T>
class LHolder : public virtual LRefCountedObject {
public:
    T& GetValue() { return mValue; }
    const T& GetValue() const { return mValue; }

private:
    T mValue{};
};

}  // namespace Duvi
