#include <functional>

#include "DuviFramework/Utilities/Storage/DeviceIdentifier.h"
#include "DuviFramework/Utilities/Storage/VariantSamples.h"
#include "Support/ByteMutator.h"
#include "Support/GuardedBuffer.h"

namespace Duvi {
namespace {

template <class V>
class VariantWire : public testing::Test {};
TYPED_TEST_SUITE(VariantWire, VariantClasses);

TYPED_TEST(VariantWire, EveryTypeHasItsExactBytes) {
    using V = TypeParam;
    const auto setPair = [](V& v) {
        V items[2];
        items[0].SetInt16(1);
        return v.SetArray(items, 2).GetType();
    };
    const std::pair<std::function<u32(V&)>, const char*> cases[] = {
        {[](V& v) { return v.Assign(VariantBase()); }, "0C000000 01000000 00000000"},
        {[](V& v) { return v.SetBool(true); }, "0D000000 01000000 01000000 01"},
        {[](V& v) { return v.SetInt8(-2); }, "0D000000 01000000 02000000 FE"},
        {[](V& v) { return v.SetUInt8(200); }, "0D000000 01000000 03000000 C8"},
        {[](V& v) { return v.SetInt16(-2); }, "0E000000 01000000 04000000 FEFF"},
        {[](V& v) { return v.SetUInt16(0x1234); }, "0E000000 01000000 05000000 3412"},
        {[](V& v) { return v.SetInt32(-2); }, "10000000 01000000 06000000 FEFFFFFF"},
        {[](V& v) { return v.SetUInt32(0x12345678); }, "10000000 01000000 07000000 78563412"},
        {[](V& v) { return v.SetFloat(1.5f); }, "10000000 01000000 08000000 0000C03F"},
        {[](V& v) { return v.SetDouble(1.5); }, "14000000 01000000 09000000 000000000000F83F"},
        {[](V& v) { return v.SetInt64(-2); }, "14000000 01000000 0A000000 FEFFFFFFFFFFFFFF"},
        {[](V& v) { return v.SetUInt64(1ull << 56); },
         "14000000 01000000 0B000000 0000000000000001"},
        {[](V& v) { return v.SetBuffer("a\0b", 3); }, "0F000000 01000000 0E000000 610062"},
        {[](V& v) { return v.SetBuffer(nullptr, 2); }, "0E000000 01000000 0E000000 0000"},
        {[](V& v) { return v.SetBuffer("", 0); }, "0C000000 01000000 0E000000"},
        {[](V& v) { return v.SetString("ab"); }, "0F000000 01000000 0F000000 616200"},
        {[](V& v) { return v.SetString(""); }, "0D000000 01000000 0F000000 00"},
        {[](V& v) { return v.SetArray(&v, 0).GetType(); }, "0C000000 01000000 10000000"},
        {setPair,
         "26000000 01000000 10000000 0E000000 01000000 04000000 0100 0C000000 01000000 00000000"},
    };
    for (const auto& [set, digits] : cases) {
        SCOPED_TRACE(digits);
        const Bytes form = Hex(digits);
        V value = Read<V>(Wire::Text("earlier value"));
        EXPECT_EQ(set(value), form[8]);
        EXPECT_EQ(Written(value), form);

        const V read = Read<V>(Wire::Join({form, Hex("FFFF")}));
        EXPECT_TRUE(read == value);
        EXPECT_EQ(Written(read), form);

        VariantBase base;
        VariantEx ex;
        VariantFast fast;
        for (IVariant* other : std::initializer_list<IVariant*>{&base, &ex, &fast}) {
            EXPECT_EQ(other->Assign(static_cast<const IVariant&>(value)), form[8]);
            EXPECT_EQ(Written(*other), form);
        }
    }
}

TYPED_TEST(VariantWire, WritesNothingWithoutRoom) {
    const auto value = Read<TypeParam>(Ints({1}));
    Bytes room(27, 0xAA);
    EXPECT_EQ(value.Serialize(room.data(), 27), E_FAIL);
    EXPECT_THAT(room, testing::Each(0xAA));
    EXPECT_EQ(value.Serialize(nullptr, 28), E_FAIL);
}

TYPED_TEST(VariantWire, ReadsLegacyTags) {
    const std::tuple<u32, u32, const char*> cases[] = {
        {0, 0, ""},         {1, 1, "01"},
        {2, 6, "01020304"}, {3, 10, "0102030405060708"},
        {4, 8, "01020304"}, {5, 9, "0102030405060708"},
        {8, 14, "0102"},    {9, 15, "6100"},
        {10, 16, ""},
    };
    for (const auto& [legacy, tag, payload] : cases)
        EXPECT_EQ(Written(Read<TypeParam>(Form(legacy, Hex(payload), 0))), Form(tag, Hex(payload)));
}

TYPED_TEST(VariantWire, StringEndsAtItsFirstTerminator) {
    EXPECT_EQ(Written(Read<TypeParam>(Form(15, Hex("6162006300")))), Wire::Text("ab"));
}

TYPED_TEST(VariantWire, RejectedFormsLeaveADefinedValue) {
    const Bytes earlier = Wire::Int32(7);
    const Bytes kept = std::same_as<TypeParam, VariantFast> ? Wire::Empty() : earlier;
    const std::tuple<const char*, Bytes, Bytes> cases[] = {
        {"no bytes", {}, kept},
        {"short head", Hex("0B000000 01000000 000000"), kept},
        {"total below the head", Wire::Words({8, 1, 0}), kept},
        {"total beyond the bytes", Wire::Words({20, 1, 9, 0}), kept},
        {"total that wraps", Wire::Words({0xFFFFFFFF, 1, 14, 0}), kept},
        {"unknown version", Form(6, Hex("01000000"), 2), kept},
        {"unknown tag", Form(17, Hex("01")), kept},
        {"unknown legacy tag", Form(11, Hex("0102030405060708"), 0), kept},
        // Whatever a tag past the legacy table were taken for, one of these would read as it.
        {"unknown legacy tag without payload", Form(11, {}, 0), kept},
        {"unknown legacy tag with a byte", Form(11, Hex("01"), 0), kept},
        {"unknown legacy tag with two bytes", Form(11, Hex("0102"), 0), kept},
        {"unknown legacy tag with four bytes", Form(11, Hex("01020304"), 0), kept},
        {"unknown legacy tag with a text", Form(11, Hex("6100"), 0), kept},
        {"number without payload", Form(6, {}), kept},
        {"string without payload", Form(15, {}), kept},
        {"reference without payload", Form(12, {}), kept},
        {"empty value with payload", Form(0, Hex("01")), kept},
        {"narrow number", Form(6, Hex("01")), Wire::Empty()},
        {"wide number", Form(10, Hex("010203040506070809")), Wire::Empty()},
        {"unterminated string", Form(15, Hex("6162")), Wire::Empty()},
        {"reference", Form(12, Hex("0102")), Wire::Buffer({1, 2})},
        {"opaque reference", Form(13, Hex("0102")), Wire::Buffer({1, 2})},
        {"legacy reference", Form(6, Hex("0102"), 0), Wire::Buffer({1, 2})},
        {"legacy opaque reference", Form(7, Hex("0102"), 0), Wire::Buffer({1, 2})},
    };
    for (const auto& [why, form, left] : cases) {
        SCOPED_TRACE(why);
        auto value = Read<TypeParam>(earlier);
        EXPECT_EQ(ReadInto(value, Support::GuardedBuffer(form).Get()), E_FAIL);
        EXPECT_EQ(Written(value), left);
    }
}

// VariantFast writes an array as it reads, while the other two keep its bytes as they came.
TYPED_TEST(VariantWire, OddElementsDoNotFailTheirArray) {
    const Bytes one = Wire::Int32(1);
    const std::tuple<const char*, Bytes, std::vector<Bytes>> cases[] = {
        {"narrow number", Wire::Join({Form(6, Hex("01")), one}), {Wire::Empty(), one}},
        {"unknown tag", Form(99, Hex("01")), {Wire::Empty()}},
        {"unknown version", Form(6, Hex("01000000"), 2), {Wire::Empty()}},
        {"unterminated string", Form(15, Hex("61")), {Wire::Empty()}},
        {"string without payload", Form(15, {}), {Wire::Empty()}},
        {"padded string", Form(15, Hex("610000")), {Wire::Text("a")}},
        {"reference", Form(12, Hex("01")), {Wire::Buffer({1})}},
        {"empty buffer", Wire::Buffer({}), {Wire::Buffer({})}},
        {"legacy number", Form(2, Hex("01000000"), 0), {one}},
        {"legacy array", Form(10, one, 0), {Ints({1})}},
        {"length of 0", Wire::Join({one, Wire::Words({0, 1, 0}), one}), {one}},
        {"length beyond the end", Wire::Join({one, Wire::Words({13, 1, 1})}), {one}},
        {"stray byte", Wire::Join({one, Hex("0C")}), {one}},
    };
    for (const auto& [why, payload, elements] : cases) {
        SCOPED_TRACE(why);
        const auto array = Read<TypeParam>(Form(16, payload));
        ASSERT_EQ(array.GetCount(), elements.size());
        for (u32 i = 0; i < elements.size(); ++i) {
            TypeParam element;
            array.GetAt(i, element);
            EXPECT_EQ(Written(element), elements[i]);
        }
        const Bytes inner =
            std::same_as<TypeParam, VariantFast> ? Wire::Array(elements) : Form(16, payload);
        EXPECT_EQ(Written(Read<TypeParam>(Wire::Array({Form(16, payload)}))), Wire::Array({inner}));
    }
}

TYPED_TEST(VariantWire, RefusesMoreThan64Levels) {
    EXPECT_EQ(Written(Read<TypeParam>(Wire::NestedArrays(64))), Wire::NestedArrays(64));

    const Bytes deepest = Wire::NestedArrays(64);
    for (const Bytes& form : {Wire::NestedArrays(65), Wire::NestedArrays(200'000),
                              Wire::Array({Form(99, {}), Ints({1}), deepest, Ints({1})}),
                              Wire::Array({Form(10, Wire::NestedArrays(63), 0)})}) {
        auto value = Read<TypeParam>(Wire::Int32(7));
        EXPECT_EQ(ReadInto(value, form), E_FAIL);
        EXPECT_TRUE(value.IsEmpty());
    }
}

TYPED_TEST(VariantWire, DeeperValueThatTheCallerBuiltIsKeptWhole) {
    const auto inner = Read<TypeParam>(Wire::NestedArrays(64));
    TypeParam outer;
    outer.SetArray(&inner, 1);
    VariantBase base;
    EXPECT_EQ(Written(VariantFast(outer.CopyTo(base))), Wire::NestedArrays(65));
}

TEST(VariantReferences, AreWrittenByTheBaseOnly) {
    const Bytes bytes = {1, 2};
    const ReferenceVariant reference(kVariantReference, bytes);
    EXPECT_EQ(Written(reference), Form(12, bytes));
    const VariantFast fast(reference);
    EXPECT_EQ(fast.GetType(), kVariantReference);
    EXPECT_EQ(Written(fast), Wire::Empty());
    EXPECT_EQ(Written(VariantFast(&fast, 1)), Wire::Array({Wire::Empty()}));

    const ReferenceVariant hollow(kVariantOpaqueReference, {});
    Bytes room(12);
    EXPECT_EQ(hollow.Serialize(room.data(), 12), E_FAIL);
    EXPECT_EQ(Written(VariantBase().SetArray(&hollow, 1)), Wire::Array({Wire::Empty()}));
}

// Whether the form was accepted. Whatever it left must then be safe to use in every way.
template <class V>
bool ReadAndUse(ByteSpan form, V& value, V& previous) {
    const bool isAccepted = ReadInto(value, form) == 0;
    EXPECT_EQ(value.Compare(previous), -previous.Compare(value));
    EXPECT_TRUE(!(value == previous) || !(value < previous));
    value.GetUInt64();
    value.GetFloat();
    const Bytes written = Written(value);
    EXPECT_EQ(ReadInto(previous, written), 0);
    EXPECT_EQ(Written(previous), written);
    return isAccepted;
}

TEST(DamagedVariants, NeverCrashAndAlwaysReadBack) {
    const std::vector<Bytes> seeds = {
        Wire::Int64(-5),
        Wire::Text("12.5e3 \xC3\xA9"),
        Wire::Buffer({1, 2, 3}),
        Wire::Array({Wire::Entry(Float(0.5f), 7), Wire::Entry(Wire::Text("a"), 8, Ints({1}))}),
        Wire::Array({Double(1e30), Wire::Bool(true), Wire::Buffer({}), Form(12, Hex("01"))}),
        Form(10, Wire::Join({Form(9, Hex("3100"), 0), Form(10, Wire::Int32(1), 0)}), 0),
        Wire::NestedArrays(4),
    };
    const Bytes deepSeed = Wire::NestedArrays(64);
    constexpr int kForms = 200'000;
    constexpr int kDeepEvery = 200;

    Support::ByteMutator mutator(3);
    Support::GuardedBuffer guarded(0);
    VariantBase base, previousBase;
    VariantEx ex, previousEx;
    VariantFast fast, previousFast;
    int accepted = 0;
    for (int i = 0; i < kForms && !HasFailure(); ++i) {
        const Bytes& seed = i % kDeepEvery == 0 ? deepSeed : seeds[mutator.Below(seeds.size())];
        const ByteSpan form = guarded.Assign(mutator.Mutate(seed));
        const bool isAccepted = ReadAndUse(form, base, previousBase);
        ASSERT_EQ(ReadAndUse(form, ex, previousEx), isAccepted) << i;
        ASSERT_EQ(ReadAndUse(form, fast, previousFast), isAccepted) << i;
        if (!isAccepted)
            continue;
        ++accepted;

        // A clone is written from its elements, and so checks the bytes that were kept packed.
        VariantFast converted(base);
        converted.MakeContentsPrivate();
        ASSERT_EQ(Written(converted), Written(fast)) << i;
        ASSERT_EQ(Written(fast.CopyTo(base)), Written(fast)) << i;
        ex.ToXML();
        fast.ToNarrowString();
        ASSERT_TRUE(DeviceIdentifier(ex).IsValid()) << i;
    }
    EXPECT_GT(accepted, kForms / 10);
    EXPECT_LT(accepted, kForms * 9 / 10);
}

}  // namespace
}  // namespace Duvi
