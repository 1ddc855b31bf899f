#include <cstring>

#include "Support/NestedVariants.h"
#include "Vozureru/Dll/DllTest.h"

using testing::ElementsAre;
using testing::SizeIs;

namespace {

using DeepValues = DllTest;

// Far beyond the depth that the conversions into the library's own variants could take.
constexpr u32 kFarTooDeep = 100'000;

// The set whose only entry has the value 42 and the id 7.
const Bytes kSet = SetOf(42, 7);

TEST_F(DeepValues, EveryFunctionRefusesAValueTooDeepForADeviceAndSendsNothing) {
    Unit& unit = AddConnectedUnit();
    const VariantBase deep = Support::NestedBase(kFarTooDeep);
    const VariantFast deepFast = Support::NestedFast(kFarTooDeep);
    const Duvi::VariantEx deepEx(deep);
    const HostParamKey key{7, {}};
    const HostParamKey deepKey{7, deep};
    const VariantBase set = FromBytes(kSet);

    DeviceInfo info;
    std::memset(&info, 0xAB, sizeof(info));
    const DeviceInfo untouchedInfo = info;
    VariantBase value = FromBytes(Wire::Int32(5));
    VariantBase values = value;
    VariantBase ranges = value;
    Reports reports;

    const struct {
        const char* call;
        std::function<i32()> make;
    } calls[] = {
        {"GetDeviceInfo", [&] { return mDll->GetDeviceInfo(deep, &info, 0); }},
        {"GetLocalNetworkDeviceInfo",
         [&] { return mDll->GetLocalNetworkDeviceInfo(deep, 0, &info); }},
        {"ConnectDevice", [&] { return mDll->ConnectDevice(deep, Reports::Record, &reports); }},
        {"DisconnectDevice", [&] { return mDll->DisconnectDevice(deep); }},
        {"IsDeviceConnected", [&] { return mDll->IsDeviceConnected(deep, false, 0); }},
        {"GetParamValue, identifier", [&] { return mDll->GetParamValue(deep, key, value); }},
        {"GetParamValue, qualifier", [&] { return mDll->GetParamValue(unit.id, deepKey, value); }},
        {"GetParamValues", [&] { return mDll->GetParamValues(unit.id, deep, values); }},
        {"GetParamValues, identifier", [&] { return mDll->GetParamValues(deep, set, values); }},
        {"GetParamRanges", [&] { return mDll->GetParamRanges(unit.id, deep, ranges); }},
        {"SetParamValue", [&] { return mDll->SetParamValue(unit.id, key, deep); }},
        {"SetParamValue, identifier", [&] { return mDll->SetParamValue(deep, key, value); }},
        {"SetParamValue, VariantFast", [&] { return mDll->SetParamValue(unit.id, key, deepFast); }},
        {"SetParamValue, VariantEx", [&] { return mDll->SetParamValue(unit.id, key, deepEx); }},
        {"SetParamValue, qualifier",
         [&] { return mDll->SetParamValue(unit.id, deepKey, VariantFast(1)); }},
        {"SetParamValues", [&] { return mDll->SetParamValues(unit.id, deep); }},
        {"SetParamValues, identifier", [&] { return mDll->SetParamValues(deep, set); }},
        {"RequestParamValues", [&] { return mDll->RequestParamValues(unit.id, deep); }},
        {"RequestParamValues, identifier", [&] { return mDll->RequestParamValues(deep, set); }},
        {"RequestParamRanges", [&] { return mDll->RequestParamRanges(unit.id, deep); }},
        {"RequestParamRanges, identifier", [&] { return mDll->RequestParamRanges(deep, set); }},
    };
    for (const auto& [call, make] : calls) {
        SCOPED_TRACE(call);
        EXPECT_EQ(make(), static_cast<i32>(E_INVALIDARG));
    }

    EXPECT_EQ(std::memcmp(&info, &untouchedInfo, sizeof(info)), 0);
    EXPECT_EQ(ToBytes(value), Wire::Int32(5));
    EXPECT_EQ(ToBytes(values), Wire::Int32(5));
    EXPECT_EQ(ToBytes(ranges), Wire::Int32(5));
    EXPECT_EQ(mDll->IsDeviceConnected(unit.id, false, 0), ZEVE_OK);
    ASSERT_TRUE(Echoes(unit, 1));
    EXPECT_THAT(unit.server.TakeMessages(), SizeIs(1));
}

// A value is measured where its frame puts it. A set carries the value and qualifier of its entry
// two levels down; the other requests carry the host's value as their body.
TEST_F(DeepValues, AValueAtTheDepthLimitIsSentAndOneLevelMoreIsNot) {
    Unit& unit = AddConnectedUnit();
    // The usual answer would hold the qualifier, which may lie too deep in it.
    unit.server.SetScript([](ScriptedServer& server, const Request& request) {
        return request.kind == 2 && request.code == 7 &&
               server.Reply(Wire::ValueReply(Wire::Int32(1), 7));
    });
    const Bytes flag = Wire::Bool(true);
    const HostParamKey key{7, FromBytes(flag)};
    const auto inSet = [&](const Bytes& value, const Bytes& qualifier) {
        return Wire::Frame(0, -6, Wire::Array({Wire::Entry(value, 7, qualifier)}));
    };
    VariantBase out;

    const struct {
        const char* call;
        u32 levelsAround;
        std::function<i32(u32 depth)> send;
        std::function<Bytes(const Bytes& value)> frame;
    } calls[] = {
        {"SetParamValue", 2,
         [&](u32 depth) { return mDll->SetParamValue(unit.id, key, Support::NestedBase(depth)); },
         [&](const Bytes& value) { return inSet(value, flag); }},
        {"SetParamValue, VariantFast", 2,
         [&](u32 depth) { return mDll->SetParamValue(unit.id, key, Support::NestedFast(depth)); },
         [&](const Bytes& value) { return inSet(value, flag); }},
        {"SetParamValue, qualifier", 2,
         [&](u32 depth) {
             return mDll->SetParamValue(unit.id, {7, Support::NestedBase(depth)}, FromBytes(flag));
         },
         [&](const Bytes& value) { return inSet(flag, value); }},
        {"SetParamValues", 2,
         [&](u32 depth) {
             const Bytes entry = Wire::Entry(Wire::NestedArrays(depth), 7, flag);
             return mDll->SetParamValues(unit.id, Support::NestedBase(1, entry));
         },
         [&](const Bytes& value) { return inSet(value, flag); }},
        {"RequestParamValues", 0,
         [&](u32 depth) { return mDll->RequestParamValues(unit.id, Support::NestedBase(depth)); },
         [](const Bytes& value) { return Wire::Frame(1, -7, value); }},
        {"RequestParamRanges", 0,
         [&](u32 depth) { return mDll->RequestParamRanges(unit.id, Support::NestedBase(depth)); },
         [](const Bytes& value) { return Wire::Frame(1, -5, value); }},
        {"GetParamValue, qualifier", 0,
         [&](u32 depth) {
             return mDll->GetParamValue(unit.id, {7, Support::NestedBase(depth)}, out);
         },
         [](const Bytes& value) { return Wire::Frame(2, 7, value); }},
        {"GetParamValues", 0,
         [&](u32 depth) { return mDll->GetParamValues(unit.id, Support::NestedBase(depth), out); },
         [](const Bytes& value) { return Wire::Frame(2, -7, value); }},
        {"GetParamRanges", 0,
         [&](u32 depth) { return mDll->GetParamRanges(unit.id, Support::NestedBase(depth), out); },
         [](const Bytes& value) { return Wire::Frame(2, -5, value); }},
    };
    const Bytes echo = Wire::Frame(2, 0, Wire::Int32(1));
    for (const auto& [call, levelsAround, send, frame] : calls) {
        for (u32 depth = Duvi::kMaxVariantDepth - 4; depth <= Duvi::kMaxVariantDepth + 2; ++depth) {
            SCOPED_TRACE(testing::Message() << call << ", " << depth << " levels");
            const i32 result = send(depth);
            ASSERT_TRUE(Echoes(unit, 1));
            if (depth + levelsAround <= Duvi::kMaxVariantDepth) {
                EXPECT_GE(result, 0);
                EXPECT_THAT(unit.server.TakeMessages(),
                            ElementsAre(frame(Wire::NestedArrays(depth)), echo));
            } else {
                EXPECT_EQ(result, static_cast<i32>(E_INVALIDARG));
                EXPECT_THAT(unit.server.TakeMessages(), ElementsAre(echo));
            }
        }
    }
}

// Depth alone is refused. A plain value keeps an array's bytes as they came, in whatever form, and
// goes out as it reads, however deep the bytes of an element that reads as empty would nest.
TEST_F(DeepValues, AShallowValueInAnOddFormIsSentAsItReads) {
    Unit& unit = AddConnectedUnit();
    const auto form = [](u32 tag, const Bytes& payload, u32 version) {
        return Wire::Join(
            {Wire::Words({static_cast<u32>(12 + payload.size()), version, tag}), payload});
    };
    const Bytes one = Wire::Int32(1);
    const Bytes deep = Wire::NestedArrays(Duvi::kMaxVariantDepth);
    const struct {
        const char* why;
        Bytes elements;
        Bytes sent;
    } cases[] = {
        {"a legacy number", form(2, Hex("01000000"), 0), Wire::Array({one})},
        {"a legacy array", form(10, one, 0), Wire::Array({Wire::Array({one})})},
        {"an unknown version of an array", form(16, deep, 2), Wire::Array({Wire::Empty()})},
        {"a legacy form of the array's tag", form(16, deep, 0), Wire::Array({Wire::Empty()})},
        {"a length of 0", Wire::Join({one, Wire::Words({0, 1, 0}), one}), Wire::Array({one})},
        {"a stray byte", Wire::Join({one, Hex("0C")}), Wire::Array({one})},
    };
    const Bytes flag = Wire::Bool(true);
    const HostParamKey key{7, FromBytes(flag)};
    for (const auto& [why, elements, sent] : cases) {
        SCOPED_TRACE(why);
        const VariantBase value = Support::NestedBase(1, elements);
        EXPECT_EQ(mDll->SetParamValue(unit.id, key, value), ZEVE_OK);
        EXPECT_EQ(mDll->RequestParamValues(unit.id, value), ZEVE_OK);
        ASSERT_TRUE(Echoes(unit, 1));
        EXPECT_THAT(unit.server.TakeMessages(),
                    ElementsAre(Wire::Frame(0, -6, Wire::Array({Wire::Entry(sent, 7, flag)})),
                                Wire::Frame(1, -7, sent), testing::_));
    }
}

}  // namespace
