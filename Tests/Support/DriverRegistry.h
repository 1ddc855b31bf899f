#pragma once

#include <string>
#include <variant>

#include "DuviFramework/ObjectBase/Types.h"
#include "DuviFramework/Utilities/Storage/DeviceIdentifier.h"
#include "Support/Hex.h"
#include "Support/PrivateRegistry.h"

namespace Support {

/// An instance name without a location, which no other test or running test program has.
std::wstring NewInstanceName();

/// The key that names the pipes of the supported product's instance with these 32 upper-case
/// digits.
std::wstring DeviceKeyOf(const std::wstring& instance);

/// The identifier under which the library lists that instance.
Duvi::DeviceIdentifier IdentifierOf(const std::wstring& instance);

/// Plays the driver: writes its entries, below a HKEY_LOCAL_MACHINE that this process has to itself
/// while the object lives. It starts with the supported product and no instances.
class DriverRegistry {
public:
    /// REG_SZ, REG_DWORD or REG_BINARY.
    using Value = std::variant<std::wstring, Duvi::u32, Bytes>;

    DriverRegistry();

    void MakeCurrent() const { mRoot.MakeCurrent(); }

    /// Registers an attached instance and returns its name.
    std::wstring AddInstance(const std::wstring& instance = NewInstanceName());
    void RemoveInstance(const std::wstring& instance);

    /// Sets a named value of the instance, such as "LastAttachTime".
    void SetInstanceValue(const std::wstring& instance, const std::wstring& name,
                          const Value& value);

    /// Sets the default value of a subkey of the instance, such as "UserDefinedName".
    void SetInstanceSubKey(const std::wstring& instance, const std::wstring& subKey,
                           const Value& value);

    /// Sets a named value of the driver-interface key, such as "SoftwarePath".
    void SetDriverValue(const std::wstring& name, const Value& value);

private:
    void Write(const std::wstring& key, const std::wstring& name, const Value& value);

    PrivateRegistry mRoot;
};

}  // namespace Support
