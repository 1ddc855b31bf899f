#include "DuviFramework/Utilities/System/RegistryKey.h"

#include <algorithm>
#include <iterator>

#include "DuviFramework/Utilities/System/RegistryKeyGuards.h"

namespace Duvi {
namespace {

// In characters, with the terminator.
constexpr DWORD kNameCapacity = 255;

enum class NamesOf { kSubKeys, kValues };

i32 ListNames(HKEY key, NamesOf kind, WideStringArray& names) {
    DWORD subKeyCount = 0;
    DWORD valueCount = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeyCount, nullptr, nullptr,
                         &valueCount, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return E_FAIL;
    }

    names.SetCount(kind == NamesOf::kSubKeys ? subKeyCount : valueCount);
    for (u32 i = 0; i < names.GetCount(); ++i) {
        wchar_t name[kNameCapacity];
        DWORD length = kNameCapacity;
        const LSTATUS status =
            kind == NamesOf::kSubKeys
                ? RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr)
                : RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS)
            return E_FAIL;
        names.At(i) = name;
    }
    return 0;
}

}  // namespace

LRegistryKey::LRegistryKey(u32 root, const WideString& path, bool use64BitView)
    : mRoot(root), mPath(path), mUse64BitView(use64BitView) {}

HKEY LRegistryKey::GetRootKey(u32 index) {
    const HKEY roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    return index < std::size(roots) ? roots[index] : RegistryKeyTraits::Invalid();
}

bool LRegistryKey::IsWow64() {
    BOOL isWow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &isWow64) && isWow64;
}

WideString LRegistryKey::GetName() const {
    return mPath.Mid(mPath.ReverseFind(L'\\') + 1);
}

i32 LRegistryKey::Open(bool readOnly) {
    if (mKey)
        return 1;
    mKey = OpenHandle(mPath, readOnly);
    return mKey ? 0 : E_FAIL;
}

i32 LRegistryKey::Close() {
    return mKey ? ResultOfStatus(RegCloseKey(mKey.Detach())) : 1;
}

i32 LRegistryKey::DeleteValue(const WideString& name) {
    const WriteGuard guard(*this);
    return guard ? ResultOfStatus(RegDeleteValueW(mKey.Get(), name.GetText())) : E_FAIL;
}

i32 LRegistryKey::GetValueNames(WideStringArray& names) const {
    const QueryGuard guard(*this);
    return guard ? ListNames(mKey.Get(), NamesOf::kValues, names) : E_FAIL;
}

i32 LRegistryKey::GetSubKeyNames(WideStringArray& names) const {
    const QueryGuard guard(*this);
    return guard ? ListNames(mKey.Get(), NamesOf::kSubKeys, names) : E_FAIL;
}

RCPtr<LRegistryKey> LRegistryKey::OpenSubKey(const WideString& name) const {
    WideStringArray names;
    if (GetSubKeyNames(names) < 0 || names.Find(name, true, 0) < 0)
        return nullptr;
    return MakeChild(name);
}

RCPtr<LRegistryKey> LRegistryKey::MakeSubKey(const WideString& name) {
    const WriteGuard guard(*this);
    return guard ? MakeChild(name) : nullptr;
}

i32 LRegistryKey::GetSubKeys(ConstRCPtrArray<LRegistryKey, 1, 0>& keys) const {
    WideStringArray names;
    if (GetSubKeyNames(names) < 0)
        return E_FAIL;

    // Filling `keys` directly would drop this key under our feet, if that array alone holds it.
    ConstRCPtrArray<LRegistryKey, 1, 0> children(names.GetCount());
    for (u32 i = 0; i < names.GetCount(); ++i)
        children.At(i) = MakeChild(names.At(i));
    keys.Assign(children);
    return 0;
}

i32 LRegistryKey::GetWritableSubKeys(ConstRCPtrArray<LRegistryKey, 1, 0>& keys) {
    // The guard is gone before `keys` changes, for the same reason.
    if (!WriteGuard(*this))
        return E_FAIL;
    return GetSubKeys(keys);
}

i32 LRegistryKey::DeleteSubKey(const WideString& name) {
    const WriteGuard guard(*this);
    // Windows would take a name without parts for this key itself.
    if (!guard || name.GetView().find_first_not_of(L'\\') == WideString::View::npos)
        return E_FAIL;

    const RCPtr<LRegistryKey> child = MakeChild(name);
    WideStringArray grandchildren;
    if (child->GetSubKeyNames(grandchildren) < 0)
        grandchildren.RemoveAll();
    bool isEmptied = true;
    for (const WideString& grandchild : grandchildren)
        isEmptied &= child->DeleteSubKey(grandchild) == 0;
    if (!isEmptied)
        return E_FAIL;
    return ResultOfStatus(RegDeleteKeyExW(mKey.Get(), name.GetText(), GetView(), 0));
}

i32 LRegistryKey::NotifyChange(const ConstRCPtr<LTrafficLight>& light, bool watchSubtree) const {
    constexpr DWORD kAnyChange = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES |
                                 REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;
    if (!light)
        return E_INVALIDARG;
    if (!mKey)
        return E_FAIL;
    return ResultOfStatus(
        RegNotifyChangeKeyValue(mKey.Get(), watchSubtree, kAnyChange, light->GetHandle(), TRUE));
}

UniqueRegistryKey LRegistryKey::OpenHandle(const WideString& path, bool readOnly) const {
    const HKEY root = GetRootKey(mRoot);
    if (!RegistryKeyTraits::IsValid(root))
        return {};
    HKEY key;
    const LSTATUS status =
        readOnly ? RegOpenKeyExW(root, path.GetText(), 0, KEY_READ | GetView(), &key)
                 : RegCreateKeyExW(root, path.GetText(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS | GetView(), nullptr, &key, nullptr);
    return status == ERROR_SUCCESS ? UniqueRegistryKey(key) : UniqueRegistryKey();
}

RCPtr<LRegistryKey> LRegistryKey::MakeChild(const WideString& name) const {
    // A path that began with a backslash would never open.
    return MakeRC<LRegistryKey>(mRoot, mPath.IsEmpty() ? name : mPath + L"\\" + name,
                                mUse64BitView);
}

// Another process may change the value between the two reads, so only the second describes it.
std::optional<LRegistryKey::RawValue> LRegistryKey::ReadValue(const WideString& name) const {
    const QueryGuard guard(*this);
    DWORD size = 0;
    if (!guard || RegQueryValueExW(mKey.Get(), name.GetText(), nullptr, nullptr, nullptr, &size) !=
                      ERROR_SUCCESS) {
        return std::nullopt;
    }

    // Without a buffer, the second call would only ask for the size again.
    size = std::max<DWORD>(size, 1);
    RawValue value{REG_NONE, std::vector<u8>(size)};
    if (RegQueryValueExW(mKey.Get(), name.GetText(), nullptr, &value.type, value.bytes.data(),
                         &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.bytes.resize(size);
    return value;
}

i32 LRegistryKey::WriteValue(const WideString& name, DWORD type, ByteSpan bytes) {
    const WriteGuard guard(*this);
    if (!guard)
        return E_FAIL;

    // Windows peeks past the end of an unterminated text, and stores a terminator that it finds.
    std::vector<u8> padded(bytes.size() + sizeof(wchar_t), 0xFF);
    std::ranges::copy(bytes, padded.begin());
    return ResultOfStatus(RegSetValueExW(mKey.Get(), name.GetText(), 0, type, padded.data(),
                                         static_cast<DWORD>(bytes.size())));
}

}  // namespace Duvi
