/*
 * Writes the registry entries that an audio driver would leave, into a private registry. The
 * constants spell the fixed paths, KeyOf adds an instance to them, and the setters differ only in
 * the key and value name they hand to Write. NewInstanceName, DeviceKeyOf and IdentifierOf give
 * tests matching names for the same instance.
 */
#include "Support/DriverRegistry.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cwchar>

#include "Vozureru/Common/DriverValues.h"

namespace Support {
namespace {

// Four groups of eight digits and the terminator fill the 33 characters exactly. The two numbers
// are spelled lowest byte first: an id of 0x00001234 would appear as 34120000.
std::wstring SpellProduct() {
    wchar_t digits[33];
    std::swprintf(digits, std::size(digits), L"01020304%08lX%08lXDECAFBAD",
                  _byteswap_ulong(kDriverVendorId), _byteswap_ulong(kDriverProductId));
    return digits;
}

const std::wstring kDriverKey =
    LR"(Software\Rozevar\Audio\Drivers\)" + std::wstring(kDriverInterfaceGuid);
// These constants are built at start-up in the order written, and kInstancesKey needs the two
// before it, so the order must stay.
const std::wstring kProduct = SpellProduct();
const std::wstring kInstancesKey = kDriverKey + L'\\' + kProduct + LR"(\Instances)";

std::wstring KeyOf(const std::wstring& instance) {
    return kInstancesKey + L'\\' + instance;
}

}  // namespace

std::wstring NewInstanceName() {
    static std::atomic<unsigned> count = 0;
    wchar_t name[33];
    // 4 + 12 + 16 digits make 32. The process id keeps running programs apart and the atomic count
    // keeps calls apart: the first call in process 0x1A2C gives 7E57 000000001A2C
    // 0000000000000001, without the spaces.
    std::swprintf(name, std::size(name), L"7E57%012lX%016X", GetCurrentProcessId(), ++count);
    return name;
}

std::wstring DeviceKeyOf(const std::wstring& instance) {
    // Product and instance follow each other without a separator, 32 digits each.
    return L"DeviceID" + kProduct + instance;
}

Duvi::DeviceIdentifier IdentifierOf(const std::wstring& instance) {
    Duvi::DeviceIdentifier id;
    id.SetProductGUID(kProduct.c_str());
    id.SetInstanceGUID(instance.c_str());
    return id;
}

DriverRegistry::DriverRegistry() {
    mRoot.CreateKey(kInstancesKey);
}

std::wstring DriverRegistry::AddInstance(const std::wstring& instance) {
    // "Attached" is a subkey with a value of its own, not a named value of the instance. The
    // unsigned 1u selects the number alternative of Value.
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

// The type held in `value` decides the registry type. Bytes is what remains after the two tests,
// so std::get finds it.
void DriverRegistry::Write(const std::wstring& key, const std::wstring& name, const Value& value) {
    if (const auto* text = std::get_if<std::wstring>(&value))
        mRoot.SetString(key, name, *text);
    else if (const auto* number = std::get_if<Duvi::u32>(&value))
        mRoot.SetNumber(key, name, *number);
    else
        mRoot.SetBytes(key, name, REG_BINARY, std::get<Bytes>(value));
}

}  // namespace Support
