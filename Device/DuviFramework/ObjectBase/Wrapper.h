#pragma once

#include <utility>

#include "DuviFramework/ObjectBase/RefCountedObject.h"

namespace Duvi {

/// Makes a class of a plain value, so that it can be a base.
template <class T>
class Wrapper {
public:
    explicit Wrapper(T value) : mValue(std::move(value)) {}

    const T& GetValue() const { return mValue; }

private:
    T mValue;
};

/// Makes a class reference-counted. It is built from the arguments of that class.
template <class T, class Base = LRefCountedObject>
class LWrapper : public T, public virtual Base {
public:
    using T::T;
};

}  // namespace Duvi
