#include "Vozureru/Dll/DllTest.h"

#include <atomic>
#include <memory>
#include <stdexcept>

Bytes ToBytes(const Duvi::IVariant& value) {
    Bytes bytes(value.GetSerializedSize());
    value.Serialize(bytes.data(), static_cast<u32>(bytes.size()));
    return bytes;
}

VariantBase FromBytes(const Bytes& bytes) {
    VariantBase value;
    if (value.Deserialize(bytes.data(), static_cast<u32>(bytes.size())) < 0)
        throw std::invalid_argument("not a variant");
    return value;
}

Bytes SetOf(i32 value, i32 id) {
    return Wire::Array({Wire::Entry(Wire::Int32(value), id)});
}

void Reports::Record(void* context, const Duvi::DeviceIdentifier* device,
                     const Duvi::ParamValuesT<VariantBase>* values) {
    Reports& reports = *static_cast<Reports*>(context);
    if (reports.hook)
        reports.hook(*device, *values);
    const std::lock_guard lock(reports.mLock);
    reports.mSets.push_back(ToBytes(*values));
}

Bytes Reports::Next() {
    if (!WaitUntil([this] { return !IsEmpty(); }))
        return {};
    const std::lock_guard lock(mLock);
    Bytes set = std::move(mSets.front());
    mSets.pop_front();
    return set;
}

bool Reports::IsEmpty() {
    const std::lock_guard lock(mLock);
    return mSets.empty();
}

Unit::Unit(const std::wstring& instance)
    : id(Support::IdentifierOf(instance)), server(Support::DeviceKeyOf(instance)) {}

Unit& DllTest::AddConnectedUnit() {
    Unit& unit = AddUnit();
    if (Connect(unit) != ZEVE_OK || unit.reports.Next() != SetOf(1, kReadinessParam))
        throw std::runtime_error("can't connect");
    unit.server.TakeMessages();
    return unit;
}

bool DllTest::Echoes(const Unit& unit, i32 number) {
    VariantBase value;
    return mDll->GetParamValue(unit.id, {0, FromBytes(Wire::Int32(number))}, value) > 0 &&
           value.GetInt32() == number;
}

void DllTest::RunInCallback(Unit& unit, const std::function<void()>& work) {
    const auto begun = std::make_shared<std::atomic<bool>>();
    unit.reports.hook = [=](const auto&, const auto&) {
        *begun = true;
        work();
    };
    unit.server.Notify(Wire::Notification(Wire::Int32(1), 1));
    ASSERT_TRUE(WaitUntil([&] { return begun->load(); }));
}

void DllTest::Unload() {
    mDll.reset();
    ASSERT_EQ(GetModuleHandleW(Support::LoadedLibrary::kFileName), nullptr);
}
