#include "Support/DriverRegistry.h"

#include <windows.h>

#include <atomic>
#include <cwchar>

namespace Support {
namespace {

const std::wstring kDriverKey =
    LR"(Software\Rozevar\Audio\Drivers\{210DC231-B1B4-4671-8444-13B109F9D701})";
const std::wstring kProduct = L"010203040912000001000000DECAFBAD";
const std::wstring kInstancesKey = kDriverKey + L'\\' + kProduct + LR"(\Instances)";

std::wstring KeyOf(const std::wstring& instance) {
    return kInstancesKey + L'\\' + instance;
}

}  // namespace

std::wstring NewInstanceName() {
    static std::atomic<unsigned> count = 0;
    wchar_t name[33];
    std::swprintf(name, std::size(name), L"7E57%012lX%016X", GetCurrentProcessId(), ++count);
    return name;
}

std::wstring DeviceKeyOf(const std::wstring& instance) {
    return L"DeviceID" + kProduct + instance;
}

DriverRegistry::DriverRegistry() {
    mRoot.CreateKey(kInstancesKey);
}

std::wstring DriverRegistry::AddInstance(const std::wstring& instance) {
    SetInstanceSubKey(instance, L"Attached", 1u);
    return instance;
}

void DriverRegistry::RemoveInstance(const std::wstring& instance) {
    mRoot.DeleteKey(KeyOf(instance));
}

void DriverRegistry::SetInstanceValue(const std::wstring& instance, const std::wstring& name,
                                      const Value& value) {
    Write(KeyOf(instance), name, value);
}

void DriverRegistry::SetInstanceSubKey(const std::wstring& instance, const std::wstring& subKey,
                                       const Value& value) {
    Write(KeyOf(instance) + L'\\' + subKey, L"", value);
}

void DriverRegistry::SetDriverValue(const std::wstring& name, const Value& value) {
    Write(kDriverKey, name, value);
}

void DriverRegistry::Write(const std::wstring& key, const std::wstring& name, const Value& value) {
    if (const auto* text = std::get_if<std::wstring>(&value))
        mRoot.SetString(key, name, *text);
    else if (const auto* number = std::get_if<Duvi::u32>(&value))
        mRoot.SetNumber(key, name, *number);
    else
        mRoot.SetBytes(key, name, REG_BINARY, std::get<Bytes>(value));
}

}  // namespace Support
