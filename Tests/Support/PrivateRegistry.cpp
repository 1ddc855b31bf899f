#include "Support/PrivateRegistry.h"

#include <stdexcept>

namespace Support {
namespace {

void Check(LSTATUS status, const char* call) {
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(std::string(call) + " failed with " + std::to_string(status));
}

Duvi::UniqueRegistryKey Create(HKEY parent, const std::wstring& path) {
    Duvi::UniqueRegistryKey key;
    Check(RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                          nullptr),
          "RegCreateKeyExW");
    return key;
}

std::wstring NewRealPath() {
    static int count = 0;
    return L"Software\\VozureruTests" + std::to_wstring(GetCurrentProcessId()) + L'-' +
           std::to_wstring(++count);
}

}  // namespace

PrivateRegistry::PrivateRegistry() : mRealPath(NewRealPath()) {
    // A process that had this id may have crashed.
    RegDeleteTreeW(HKEY_CURRENT_USER, mRealPath.c_str());
    mRoot = Create(HKEY_CURRENT_USER, mRealPath);
    MakeCurrent();
}

PrivateRegistry::~PrivateRegistry() {
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, mRealPath.c_str());
}

void PrivateRegistry::MakeCurrent() const {
    Check(RegOverridePredefKey(HKEY_LOCAL_MACHINE, mRoot.Get()), "RegOverridePredefKey");
}

void PrivateRegistry::CreateKey(const std::wstring& path) const {
    Create(mRoot.Get(), path);
}

void PrivateRegistry::DeleteKey(const std::wstring& path) const {
    Check(RegDeleteTreeW(mRoot.Get(), path.c_str()), "RegDeleteTreeW");
}

bool PrivateRegistry::HasKey(const std::wstring& path) const {
    Duvi::UniqueRegistryKey key;
    return RegOpenKeyExW(mRoot.Get(), path.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

void PrivateRegistry::SetBytes(const std::wstring& path, const std::wstring& name, DWORD type,
                               Duvi::ByteSpan bytes) const {
    Check(RegSetValueExW(Create(mRoot.Get(), path).Get(), name.c_str(), 0, type, bytes.data(),
                         static_cast<DWORD>(bytes.size())),
          "RegSetValueExW");
}

void PrivateRegistry::SetString(const std::wstring& path, const std::wstring& name,
                                const std::wstring& text) const {
    SetBytes(path, name, REG_SZ, Duvi::AsBytes(text.c_str(), (text.size() + 1) * sizeof(wchar_t)));
}

void PrivateRegistry::SetNumber(const std::wstring& path, const std::wstring& name,
                                Duvi::u32 number) const {
    SetBytes(path, name, REG_DWORD, Duvi::BytesOf(number));
}

}  // namespace Support
