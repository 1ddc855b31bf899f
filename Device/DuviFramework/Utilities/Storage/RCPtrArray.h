#pragma once

#include "DuviFramework/Utilities/Storage/ConstRCPtrArray.h"

namespace Duvi {

/// A ConstRCPtrArray seen a second time, with writable objects. The two views share one storage and
/// differ in one result: here InsertItem returns the item's index, there the new count.
template <class T, u32 G = 1, i32 S = 0>
class RCPtrArray : public IArray<RCPtr<T>>, public ConstRCPtrArray<T, G, S> {
    using View = IArray<RCPtr<T>>;
    using ConstView = ConstRCPtrArray<T, G, S>;

public:
    using ConstView::ConstView;

    u32 GetCount() const override { return ConstView::GetCount(); }
    RCPtr<T>* GetData() override { return this->GetSlots().data(); }
    i32 SetCount(u32 count) override { return ConstView::SetCount(count); }
    i32 InsertItems(u32 index, u32 n) override { return ConstView::InsertItems(index, n); }
    i32 RemoveItems(u32 index, u32 n) override { return ConstView::RemoveItems(index, n); }
    i32 Swap(u32 i, u32 j) override { return ConstView::Swap(i, j); }

    i32 InsertItem(u32 index, const RCPtr<T>& item) override {
        const i32 count = ConstView::InsertItem(index, item);
        return count < 0 ? count : static_cast<i32>(index);
    }

    i32 AppendItem(const RCPtr<T>& item) override { return InsertItem(GetCount(), item); }

    i32 RemoveItem(u32 index, RCPtr<T>& removed) override {
        if (index >= GetCount()) {
            Exception<std::out_of_range>::Throw({GetMethodName(typeid(RCPtrArray), "RemoveItem"),
                                                 "Utilities\\Storage\\RCPtrArray", 175});
        }
        return ConstView::RemoveItem(index, removed);
    }

    i32 RemoveLastItem(RCPtr<T>& removed) override { return ConstView::RemoveLastItem(removed); }

    // Both views have these names. Unqualified, they mean the writable one's.
    using View::At, View::GetAt, View::GetItem, View::Begin, View::End, View::RBegin, View::REnd;
    using View::ConstAt, View::GetConstAt, View::GetConstItem, View::GetConstData;
    using View::ConstBegin, View::ConstEnd, View::ConstRBegin, View::ConstREnd;
    using View::GetBeginPosition, View::GetEndPosition, View::Advance;
    using View::GetMaxCount, View::RemoveAll, View::Assign, View::AppendItems, View::AppendArray;
    using View::GetRBeginPosition, View::GetREndPosition, View::begin, View::end;
};

}  // namespace Duvi
