#include <cmath>
#include <limits>

#include "DuviFramework/Utilities/Storage/VariantSamples.h"

namespace Duvi {
namespace {

template <class V>
class VariantValue : public testing::Test {};
TYPED_TEST_SUITE(VariantValue, VariantClasses);

using Integers = std::tuple<bool, int, int, int, int, i32, u32, i64, u64>;

Integers GetIntegers(const IVariant& v) {
    return {v.GetBool(),  v.GetInt8(),   v.GetUInt8(), v.GetInt16(), v.GetUInt16(),
            v.GetInt32(), v.GetUInt32(), v.GetInt64(), v.GetUInt64()};
}

Integers All(int n) {
    return {n != 0, n, n, n, n, n, n, n, n};
}

TYPED_TEST(VariantValue, GettersConvertBetweenTypes) {
    const std::tuple<Bytes, Integers, double> cases[] = {
        {Wire::Empty(), All(0), 0},
        {Form(1, {2}), {true, 1, 1, 2, 2, 2, 2, 2, 2}, 2},
        {Number<i8>(2, -1), {true, -1, 255, -1, 255, -1, UINT32_MAX, -1, UINT64_MAX}, -1},
        {Number<u8>(3, 255), {true, -1, 255, 255, 255, 255, 255, 255, 255}, 255},
        {Number<i16>(4, -256), {true, 0, 0, -256, 0xFF00, -256, -256u, -256, -256ull}, -256},
        {Number<u16>(5, 0xFF00), {true, 0, 0, -256, 0xFF00, 0xFF00, 0xFF00, 0xFF00, 0xFF00}, 65280},
        {Wire::Int32(-65536), {true, 0, 0, 0, 0, -65536, -65536u, -65536, -65536ull}, -65536},
        {Number(7, 1u << 31), {true, 0, 0, 0, 0, INT32_MIN, 1u << 31, 1u << 31, 1u << 31}, 0x1p31},
        {Wire::Int64(-(1ll << 32)), {true, 0, 0, 0, 0, 0, 0, -(1ll << 32), -(1ull << 32)}, -0x1p32},
        {Number(11, 1ull << 63), {true, 0, 0, 0, 0, 0, 0, INT64_MIN, 1ull << 63}, 0x1p63},
        {Double(2.5), All(3), 2.5},
        {Double(-0.0), All(0), 0},
        {Float(0.49f), {true, 0, 0, 0, 0, 0, 0, 0, 0}, 0.49f},
        {Double(-2.5), {true, -3, 253, -3, 65533, -3, 0, -3, 0}, -2.5},
        {Float(300), {true, 44, 44, 300, 300, 300, 300, 300, 300}, 300},
        // The 64-bit getters add the half in single precision, which rounds this one to even.
        {Float(8388609), {true, 1, 1, 1, 1, 8388609, 8388609, 8388610, 8388610}, 8388609},
        {Double(3e9), {true, -1, 255, -1, 65535, INT32_MAX, 3e9, 3e9, 3e9}, 3e9},
        {Float(0x1p64f),
         {true, -1, 255, -1, 65535, INT32_MAX, UINT32_MAX, INT64_MAX, UINT64_MAX},
         0x1p64},
        {Double(-INFINITY), {true, 0, 0, 0, 0, INT32_MIN, 0, INT64_MIN, 0}, -INFINITY},
        {Wire::Buffer({1, 2, 3}),
         {true, 1, 1, 0x201, 0x201, 0x30201, 0x30201, 0x30201, 0x30201},
         0x30201},
        {Wire::Buffer({}), All(0), 0},
        {Wire::Array({}), All(0), 0},
    };
    for (const auto& [form, integers, real] : cases) {
        SCOPED_TRACE(testing::PrintToString(form));
        const auto value = Read<TypeParam>(form);
        EXPECT_EQ(GetIntegers(value), integers);
        EXPECT_EQ(value.GetDouble(), real);
        EXPECT_EQ(value.GetFloat(), static_cast<float>(real));
        EXPECT_EQ(value.IsNegative(), real < 0);
        EXPECT_EQ(value.IsScalar(), form[8] < 12);
        EXPECT_EQ(value.GetString(), nullptr);
    }
    EXPECT_EQ(GetIntegers(Read<TypeParam>(Float(NAN))), Integers(true, 0, 0, 0, 0, 0, 0, 0, 0));

    const auto wide = Read<TypeParam>(Wire::Buffer({1, 0, 0, 0, 1}));
    EXPECT_EQ(wide.GetFloat(), 1);
    EXPECT_EQ(wide.GetDouble(), 0x100000001);
}

TYPED_TEST(VariantValue, EqualityNeedsTheSameTypeAndComparesFloatsAsNumbers) {
    const auto equal = [](const Bytes& a, const Bytes& b) {
        return Read<TypeParam>(a) == Read<TypeParam>(b);
    };
    EXPECT_FALSE(equal(Wire::Int32(5), Number(7, 5)));
    EXPECT_FALSE(equal(Wire::Buffer({}), Wire::Array({})));
    EXPECT_TRUE(equal(Float(0.0f), Float(-0.0f)));
    EXPECT_FALSE(equal(Double(NAN), Double(NAN)));
    EXPECT_EQ(equal(Wire::Array({Float(0.0f)}), Wire::Array({Float(-0.0f)})),
              (std::same_as<TypeParam, VariantFast>));
}

TYPED_TEST(VariantValue, ValuesOfOneTypeOrderByValue) {
    ExpectAscending<TypeParam>({Wire::Empty(), Number<i8>(2, -1), Number<i8>(2, 1)});
    ExpectAscending<TypeParam>({Number(7, 1u), Number(7, UINT32_MAX)});
    ExpectAscending<TypeParam>(
        {Wire::Int64(-1), Wire::Int64(INT64_MAX - 1), Wire::Int64(INT64_MAX)});
    ExpectAscending<TypeParam>({Number(11, 1ull), Number(11, UINT64_MAX)});
    ExpectAscending<TypeParam>({Float(-2), Float(-1), Float(0.25f), Float(0.3f)});
    ExpectAscending<TypeParam>(
        {Wire::Buffer({}), Wire::Buffer({1}), Wire::Buffer({0x80}), Wire::Buffer({0, 0})});
    EXPECT_EQ(Read<TypeParam>(Float(NAN)).Compare(Read<TypeParam>(Float(1))), 0);
}

TYPED_TEST(VariantValue, SettersTakeTheValueItself) {
    using V = TypeParam;
    const std::string text(200, 'x');
    const Bytes form = Wire::Text(text);
    const auto expect = [](const Bytes& before, auto change, const Bytes& after) {
        V value = Read<V>(before);
        change(value);
        EXPECT_EQ(Written(value), after);
    };
    const auto setOwnBytes = [](V& v) {
        u32 size = 0;
        const void* const data = v.GetData(size);
        v.SetBuffer(data, size);
    };
    const auto readOwnBytes = [](V& v) {
        u32 size = 0;
        const void* const data = v.GetData(size);
        EXPECT_EQ(v.Deserialize(data, size), 0);
    };
    const auto setPointers = [](V& v) { v.SetArray(std::array{&v, &v}.data(), 2); };
    const auto setVariants = [](V& v) {
        v.SetArrayFromVariants(std::array<const IVariant*, 2>{&v, &v}.data(), 2);
    };

    expect(
        form, [](V& v) { v = *&v; }, form);
    expect(
        form, [](V& v) { v.Assign(v); }, form);
    expect(
        form, [](V& v) { v.Assign(static_cast<const IVariant&>(v)); }, form);
    expect(
        form, [](V& v) { v.SetString(v.GetString() + 1); }, Wire::Text(text.substr(1)));
    expect(Wire::Buffer({1, 2, 3}), setOwnBytes, Wire::Buffer({1, 2, 3}));
    expect(Wire::Int32(0x04030201), setOwnBytes, Wire::Buffer({1, 2, 3, 4}));
    expect(Wire::Buffer(form), readOwnBytes, form);
    expect(
        Wire::Array({Wire::Int32(1), form}), [](V& v) { EXPECT_EQ(v.GetAt(1, v), 0); }, form);
    expect(
        form, [](V& v) { v.SetArray(&v, 1); }, Wire::Array({form}));
    expect(form, setPointers, Wire::Array({form, form}));
    expect(Ints({1}), setVariants, Wire::Array({Ints({1}), Ints({1})}));
}

TYPED_TEST(VariantValue, CopiesDoNotFollowChanges) {
    auto value = Read<TypeParam>(Wire::Text("first"));
    const TypeParam constructed(value);
    TypeParam assigned;
    assigned = value;
    value.SetString("other");
    EXPECT_STREQ(constructed.GetString(), "first");
    EXPECT_STREQ(assigned.GetString(), "first");
}

TYPED_TEST(VariantValue, ArrayTakesItemsOfEveryClass) {
    const auto base = Read<VariantBase>(Wire::Text("a"));
    const auto ex = Read<VariantEx>(Ints({1}));
    const auto fast = Read<VariantFast>(Wire::Buffer({}));
    const IVariant* const items[] = {&base, &ex, &fast};
    TypeParam array;
    EXPECT_EQ(array.SetArrayFromVariants(items, 3), kVariantArray);
    EXPECT_EQ(Written(array), Wire::Array({Wire::Text("a"), Ints({1}), Wire::Buffer({})}));
}

TYPED_TEST(VariantValue, MissingElementEmptiesTheOutput) {
    const i32 missing = std::same_as<TypeParam, VariantFast> ? E_INVALIDARG : -1;
    const std::pair<Bytes, u32> cases[] = {{Ints({1, 2}), 2},
                                           {Ints({1, 2}), UINT32_MAX},
                                           {Ints({}), 0},
                                           {Wire::Empty(), 0},
                                           {Wire::Buffer(Wire::Int32(1)), 0}};
    for (const auto& [form, index] : cases) {
        auto out = Read<TypeParam>(Wire::Int32(7));
        EXPECT_EQ(Read<TypeParam>(form).GetAt(index, out), missing);
        EXPECT_TRUE(out.IsEmpty());
    }
}

TEST(VariantBase, StringReadsAsItsLength) {
    EXPECT_EQ(GetIntegers(Read(Wire::Text("100"))), All(3));
    EXPECT_EQ(GetIntegers(Read(Wire::Text(""))), All(0));
    EXPECT_EQ(Read(Wire::Text("100")).GetDouble(), 3);
}

TEST(VariantBase, OnlyGetDataShowsArraysAndOpaqueReferences) {
    const Bytes bytes = {1, 2};
    const std::tuple<VariantBase, u32, u32> cases[] = {
        {VariantBase(), 0, 0},
        {Read(Ints({})), 0, 0},
        {Read(Number<i16>(4, 1)), 2, 2},
        {Read(Wire::Text("ab")), 3, 3},
        {Read(Ints({1, 2, 3})), 48, 0},
        {ReferenceVariant(kVariantReference, bytes), 2, 2},
        {ReferenceVariant(kVariantOpaqueReference, bytes), 2, 0},
    };
    for (const auto& [value, dataSize, valueSize] : cases) {
        u32 size = 99;
        EXPECT_EQ(value.GetData(size) != nullptr, dataSize > 0);
        EXPECT_EQ(size, dataSize);
        EXPECT_EQ(value.GetValueBytes(size) != nullptr, valueSize > 0);
        EXPECT_EQ(size, valueSize);
    }
}

TEST(VariantBase, ReferencesCompareByCountThenAddress) {
    const Bytes bytes = {7, 7, 7};
    const ReferenceVariant first(kVariantReference, ByteSpan(bytes).first(1));
    const ReferenceVariant last(kVariantReference, ByteSpan(bytes).last(1));
    const ReferenceVariant longer(kVariantReference, bytes);
    EXPECT_TRUE(first == VariantBase(first));
    EXPECT_FALSE(first == last || first == longer);
    EXPECT_TRUE(first < last && last < longer);
    EXPECT_EQ(longer.GetInt64(), 0x070707);
}

TEST(VariantBase, OrdersNumbersByValueAndTheRestByLength) {
    ExpectAscending<VariantBase>(
        {Wire::Empty(), Double(-1e30), Wire::Int64(INT64_MIN), Float(-5), Wire::Int64(-2),
         Number<i8>(2, -1), Double(-0.4), Number(11, 0ull), Number<u8>(3, 1), Double(0x1p53),
         Wire::Int64((1ll << 53) + 1), Float(1e18f), Number(11, UINT64_MAX), Float(1e30f)});
    EXPECT_EQ(Read(Wire::Int64(2)).Compare(Read(Double(2.4))), 0);
    ExpectAscending<VariantBase>({Wire::Text("\x80"), Wire::Text("b"), Wire::Text("ab"),
                                  Wire::Buffer({1, 2, 3, 4}), Wire::Int32(1),
                                  Wire::Text("12345678")});
    ExpectAscending<VariantBase>(
        {Ints({}), Ints({-1}), Ints({1}), Ints({1, 0}), Ints({1, 5}), Ints({2})});
    ExpectAscending<VariantBase>({Wire::Array({Ints({1, 5})}), Wire::Array({Ints({2})})});
}

TEST(VariantBase, ReaderGivesEachElementOnce) {
    const std::vector<Bytes> elements = {Wire::Text("a"), Wire::Empty(), Ints({1})};
    const VariantBase array = Read(Wire::Array(elements));
    std::vector<Bytes> read;
    VariantBase::ElementReader reader(array);
    for (VariantBase element; reader.ReadNext(element);)
        read.push_back(Written(element));
    EXPECT_EQ(read, elements);
}

}  // namespace
}  // namespace Duvi
