#pragma once

#include <algorithm>

#include "DuviFramework/Utilities/Storage/Iterable.h"

namespace Duvi {

/// A container whose items lie side by side. A position is an item's address, and 0 in an empty
/// array. Addresses hold until the next change of count.
template <class T>
class IArray : public IIterableModifiable<T> {
public:
    const T& GetConstAt(u32 index) const override { return GetConstData()[index]; }
    const T& ConstAt(u32 index) const override { return GetConstData()[index]; }
    T& GetItem(const Position& position) override { return *reinterpret_cast<T*>(position); }
    T& GetAt(u32 index) override { return GetData()[index]; }
    T& At(u32 index) override { return GetData()[index]; }

    /// Stops at the end and at the reverse end, however long the step.
    Position Advance(const Position& position, i32 steps) const override {
        const i64 target = static_cast<i64>(position) + steps * kItemSize;
        return static_cast<Position>(std::clamp<i64>(target, GetREndPosition(), GetEndPosition()));
    }

    Position GetBeginPosition() const override { return PositionOf(0); }
    Position GetEndPosition() const override { return PositionOf(this->GetCount()); }
    Position GetRBeginPosition() const override { return PositionOf(i64{this->GetCount()} - 1); }
    Position GetREndPosition() const override { return PositionOf(-1); }

    virtual const T* GetConstData() const { return const_cast<IArray*>(this)->GetData(); }

    /// Null while there is no storage. An empty array may still have some.
    virtual T* GetData() = 0;

    virtual i32 AppendArray(const IConstIterable<T>& items) { return this->AppendItems(items); }

    // For range-based loops and the standard algorithms.
    T* begin() { return GetData(); }
    T* end() { return GetData() + this->GetCount(); }
    const T* begin() const { return GetConstData(); }
    const T* end() const { return GetConstData() + this->GetCount(); }

protected:
    ~IArray() = default;

private:
    static constexpr i64 kItemSize = sizeof(T);

    Position PositionOf(i64 index) const {
        if (this->GetCount() == 0)
            return 0;
        return reinterpret_cast<Position>(GetConstData()) +
               static_cast<Position>(index * kItemSize);
    }
};

}  // namespace Duvi
