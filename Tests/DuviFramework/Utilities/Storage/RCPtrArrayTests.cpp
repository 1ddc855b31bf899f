#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "DuviFramework/Tracked.h"
#include "DuviFramework/Utilities/Storage/ArrayUtils.h"
#include "DuviFramework/Utilities/Storage/RCPtrArray.h"

namespace Duvi {
namespace {

using Values = std::vector<int>;

class CountedArray : public testing::Test {
protected:
    CountedArray() {
        for (const int value : {1, 2, 3})
            array.AppendItem(Make(value));
    }

    RCPtr<LTracked> Make(int value) {
        return MakeRC<LTracked>(value, [this](int dying) { destroyed.push_back(dying); });
    }

    // A null slot reads as 0.
    Values GetValues() const {
        Values values;
        for (const auto& item : array)
            values.push_back(item ? item->value : 0);
        return values;
    }

    Values destroyed;
    RCPtrArray<LTracked, 1, 0> array;
    IArray<ConstRCPtr<LTracked>>& constView = array;
};

TEST_F(CountedArray, OneViewReturnsTheIndexAndTheOtherTheCount) {
    EXPECT_EQ(array.InsertItem(0, Make(4)), 0);
    EXPECT_EQ(constView.InsertItem(0, Make(5)), 5);
    EXPECT_EQ(array.AppendItem(Make(6)), 5);
    EXPECT_EQ(constView.AppendItem(Make(7)), 6);
    EXPECT_EQ(array.InsertItem(8, array.At(0)), E_INVALIDARG);
    EXPECT_EQ(array.InsertItems(2, 1), 8);
    EXPECT_EQ(constView.InsertItems(8, 0), 8);
    EXPECT_EQ(array.InsertItems(9, 0), E_INVALIDARG);
    EXPECT_EQ(array.Swap(0, 7), 0);
    EXPECT_EQ(constView.Swap(0, 8), E_INVALIDARG);
    EXPECT_EQ(GetValues(), (Values{7, 4, 0, 1, 2, 3, 6, 5}));
    EXPECT_EQ(destroyed, Values{});
}

TEST_F(CountedArray, RemovingOneItemHandsItsReferenceOver) {
    auto removed = Make(9);
    EXPECT_EQ(array.RemoveItem(0, removed), 2);
    EXPECT_EQ(removed->value, 1);
    EXPECT_EQ(removed->GetReferenceCount(), 1);
    EXPECT_EQ(array.RemoveLastItem(removed), 1);
    EXPECT_EQ(constView.RemoveLastItem(removed), 0);
    EXPECT_EQ(array.RemoveLastItem(removed), E_FAIL);
    EXPECT_FALSE(removed);
    EXPECT_EQ(destroyed, (Values{9, 1, 3, 2}));
}

TEST_F(CountedArray, ReleasesFirstToLast) {
    EXPECT_EQ(array.SetCount(1), 1);
    EXPECT_EQ(array.SetCount(3), 3);
    EXPECT_EQ(GetValues(), (Values{1, 0, 0}));
    {
        ConstRCPtrArray<LTracked, 16, 16> other(2, 17);
        EXPECT_EQ(other.GetCount(), 2u);
        EXPECT_FALSE(other.At(1));
        other.At(0) = Make(4);
        other.At(1) = Make(5);
    }
    EXPECT_EQ(destroyed, (Values{2, 3, 4, 5}));
}

TEST_F(CountedArray, ADyingItemFindsTheArrayWhole) {
    std::optional<Values> seen;
    array.InsertItem(1, MakeRC<LTracked>(4, [&](int) { seen = GetValues(); }));
    EXPECT_EQ(array.RemoveItems(1, 2), 2);
    EXPECT_EQ(seen, (Values{1, 3}));
    EXPECT_EQ(destroyed, Values{2});
}

TEST_F(CountedArray, ABadIndexThrowsTheViewsOwnMessage) {
    const std::string constMessage =
        "Out of Range : Duvi::ConstRCPtrArray<class LTracked,1,0>::RemoveItem : "
        R"(Device\DuviFramework\Utilities\Storage\ConstRCPtrArray : Line 217)";
    auto kept = Make(9);
    EXPECT_EQ(MessageOf<std::out_of_range>([&] { array.RemoveItem(3, kept); }),
              "Out of Range : Duvi::RCPtrArray<class LTracked,1,0>::RemoveItem : "
              R"(Device\DuviFramework\Utilities\Storage\RCPtrArray : Line 175)");
    EXPECT_EQ(MessageOf<std::out_of_range>([&] { constView.RemoveItem(3, kept); }), constMessage);
    EXPECT_EQ(kept->value, 9);

    EXPECT_EQ(array.RemoveSlots(2, 0xFFFFFFFF), E_INVALIDARG);
    EXPECT_EQ(array.RemoveItems(7, 0), 3);
    EXPECT_EQ(MessageOf<std::out_of_range>([&] { array.RemoveItems(1, 0xFFFFFFFF); }),
              constMessage);
    EXPECT_EQ(GetValues(), Values{1});
    EXPECT_EQ(destroyed, (Values{2, 3}));
}

TEST_F(CountedArray, TakesItselfAndItsOwnItemsAsArguments) {
    array.InsertItem(0, array.At(2));
    constView.InsertItem(0, constView.At(2));
    array.Assign(array);
    constView.Assign(constView);
    array.AppendItems(array);
    EXPECT_EQ(GetValues(), (Values{2, 3, 1, 2, 3, 2, 3, 1, 2, 3}));
    EXPECT_EQ(array.At(0)->GetReferenceCount(), 4);
}

TEST_F(CountedArray, IsAssignedAnArrayThatOnlyItsOwnItemKeepsAlive) {
    RCPtrArray<LTracked> children;
    children.AppendItem(Make(4));
    children.AppendItem(Make(5));
    array.At(0) = MakeRC<LTracked>(0, [&](int) { children.RemoveAll(); });

    EXPECT_EQ(array.Assign(children), 2);
    EXPECT_EQ(GetValues(), (Values{4, 5}));
    EXPECT_EQ(destroyed, (Values{1, 2, 3}));
}

TEST_F(CountedArray, SortsWithoutChangingCounts) {
    const auto descending = [](const auto& left, const auto& right) { return *right < *left; };
    ArrayUtils::Sort(array, descending);
    EXPECT_EQ(GetValues(), (Values{3, 2, 1}));
    ArrayUtils::Sort(array);
    EXPECT_EQ(GetValues(), (Values{1, 2, 3}));
    EXPECT_EQ(array.At(0)->GetReferenceCount(), 1);
    EXPECT_EQ(
        MessageOf<std::out_of_range>([&] { ArrayUtils::Sort(array, descending, 2, 0xFFFFFFFF); }),
        "Out of Range : Duvi::ArrayUtils::Sort : "
        R"(Device\DuviFramework\Utilities\Storage\ArrayUtils : Line 265)");
}

}  // namespace
}  // namespace Duvi
