#pragma once

#include <windows.h>

#include <string>

#include "DuviFramework/Utilities/Storage/ByteReader.h"
#include "DuviFramework/Utilities/System/RegistryKey.h"

namespace Support {

/// Gives this process, and the DLLs that it loads, an empty HKEY_LOCAL_MACHINE of its own, and
/// deletes it afterwards. Of several, the latest counts. Paths are relative to that root, missing
/// keys are created, and a failure throws std::runtime_error.
class PrivateRegistry {
public:
    PrivateRegistry();
    ~PrivateRegistry();

    /// Makes this the one that counts again.
    void MakeCurrent() const;

    /// Where the root really is, below HKEY_CURRENT_USER.
    const std::wstring& GetRealPath() const { return mRealPath; }

    void CreateKey(const std::wstring& path) const;
    void DeleteKey(const std::wstring& path) const;
    bool HasKey(const std::wstring& path) const;

    void SetBytes(const std::wstring& path, const std::wstring& name, DWORD type,
                  Duvi::ByteSpan bytes) const;
    void SetString(const std::wstring& path, const std::wstring& name,
                   const std::wstring& text) const;
    void SetNumber(const std::wstring& path, const std::wstring& name, Duvi::u32 number) const;

private:
    std::wstring mRealPath;
    Duvi::UniqueRegistryKey mRoot;
};

}  // namespace Support
