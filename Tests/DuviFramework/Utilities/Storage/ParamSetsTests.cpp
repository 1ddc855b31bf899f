#include "DuviFramework/Utilities/Storage/ParamSets.h"
#include "DuviFramework/Utilities/Storage/VariantSamples.h"

namespace Duvi {
namespace {

using Values = ParamValuesT<VariantFast>;

TEST(ParamSets, StartAsEmptyArraysAndTakeAnyValue) {
    EXPECT_EQ(Written(Values()), Ints({}));
    EXPECT_EQ(Written(ParamValuesT<VariantBase>()), Ints({}));
    EXPECT_EQ(Written(ParamDescriptorsT<VariantFast>(Read(Ints({1})))), Ints({1}));
    EXPECT_EQ(Written(ParamValuesT<VariantBase>(Read<Values>(Ints({1})))), Ints({1}));
    const VariantFast id(7);
    EXPECT_EQ(ParamRangesT<VariantFast>(id).GetContents(), id.GetContents());
}

TEST(ParamSets, SingleValueReplacesAllEntries) {
    auto set = Read<Values>(Ints({1, 2, 3}));
    const Values copy(set);
    set.SetSingleValue({7, {}}, VariantFast(42));
    EXPECT_EQ(Written(set), Hex("44000000 01000000 10000000  38000000 01000000 10000000"
                                "10000000 01000000 06000000 2A000000"
                                "10000000 01000000 06000000 07000000  0C000000 01000000 00000000"));
    EXPECT_EQ(Written(copy), Ints({1, 2, 3}));

    set.SetSingleValue({-1, VariantFast(5)}, Read(Wire::Text("a")));
    EXPECT_EQ(Written(set), Wire::Array({Wire::Entry(Wire::Text("a"), -1, Wire::Int32(5))}));
}

template <class V>
void ExpectEntriesTakenApart() {
    const Bytes earlier = Wire::Text("earlier");
    const auto set = Read<Values>(Wire::Array({
        Wire::Entry(Ints({1}), -9, Wire::Int32(2)),
        Wire::Array({Wire::Empty(), Wire::Text("12"), Wire::Empty()}),
        Wire::Int32(1),
        Wire::Empty(),
        Ints({1, 2}),
        Ints({1, 2, 3, 4}),
    }));
    const std::tuple<i32, Bytes, i32, Bytes> expected[] = {
        {0, Ints({1}), -9, Wire::Int32(2)}, {0, Wire::Empty(), 12, Wire::Empty()},
        {-7, Wire::Empty(), -1, earlier},   {-7, Wire::Empty(), -1, earlier},
        {-7, Wire::Empty(), -1, earlier},   {-7, Wire::Empty(), -1, earlier},
        {-4, Wire::Empty(), -1, earlier},
    };
    for (u32 i = 0; i < std::size(expected); ++i) {
        V value = Read<V>(earlier);
        V qualifier = value;
        i32 id = 5;
        const i32 result = set.GetAt(i, value, id, qualifier);
        EXPECT_EQ(std::tuple(result, Written(value), id, Written(qualifier)), expected[i]) << i;
    }
}

TEST(ParamSets, EntriesAreTakenApartOrRefused) {
    ExpectEntriesTakenApart<VariantFast>();
    ExpectEntriesTakenApart<VariantBase>();
}

TEST(ParamSets, EntryCanBeReadIntoTheSetItself) {
    auto set = Read<Values>(Wire::Array({Wire::Entry(Ints({1}), 7, Wire::Int32(2))}));
    ParamKey key;
    EXPECT_EQ(set.GetAt(0, set, key.id, key.qualifier), 0);
    EXPECT_EQ(Written(set), Ints({1}));
    EXPECT_EQ(key.id, 7);
    EXPECT_EQ(key.qualifier.GetInt32(), 2);
}

}  // namespace
}  // namespace Duvi
