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

TEST_F(DeepValues, AValueAtTheDepthLimitIsSentAndOneLevelMoreIsNot) {
    Unit& unit = AddConnectedUnit();
    const Bytes deepest = Wire::NestedArrays(Duvi::kMaxVariantDepth);
    const HostParamKey key{7, FromBytes(Wire::Bool(true))};

    EXPECT_EQ(mDll->SetParamValue(unit.id, key, FromBytes(deepest)), ZEVE_OK);
    EXPECT_EQ(mDll->RequestParamValues(unit.id, FromBytes(deepest)), ZEVE_OK);
    const VariantBase deeper = Support::NestedBase(Duvi::kMaxVariantDepth + 1);
    EXPECT_EQ(mDll->RequestParamValues(unit.id, deeper), static_cast<i32>(E_INVALIDARG));

    ASSERT_TRUE(Echoes(unit, 1));
    const Bytes set = Wire::Array({Wire::Entry(deepest, 7, Wire::Bool(true))});
    EXPECT_THAT(unit.server.TakeMessages(),
                ElementsAre(Wire::Frame(0, -6, set), Wire::Frame(1, -7, deepest), testing::_));
}

}  // namespace
