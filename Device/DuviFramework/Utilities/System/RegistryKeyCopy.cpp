// LRegistryKey's copying of whole trees.

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>

#include "DuviFramework/Utilities/System/RegistryKey.h"
#include "DuviFramework/Utilities/System/RegistryKeyGuards.h"

namespace Duvi {
namespace {

// The kernel's name for a key, with a backslash at its end; empty on failure. Roots and views give
// one key many paths, but it has only one such name.
std::wstring GetKernelName(HKEY key, REGSAM view) {
    using QueryKey = LONG(NTAPI*)(HANDLE key, int what, void* answer, ULONG size, ULONG* needed);
    constexpr int kKeyNameInformation = 3;
    const auto queryKey = reinterpret_cast<QueryKey>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), "NtQueryKey")));

    // The handle of a root means nothing to the kernel; one made from it does. Without the
    // key's own view, 64-bit Windows may redirect that one to the 32-bit twin, and create it.
    UniqueRegistryKey real;
    if (!queryKey ||
        RegCreateKeyExW(key, L"", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | view,
                        nullptr, real.Put(), nullptr) != ERROR_SUCCESS) {
        return {};
    }

    // The answer is the name's size, and then the name.
    ULONG size = 0;
    queryKey(real.Get(), kKeyNameInformation, nullptr, 0, &size);
    std::wstring answer(size / sizeof(wchar_t), 0);
    if (size <= sizeof(ULONG) ||
        queryKey(real.Get(), kKeyNameInformation, answer.data(), size, &size) != 0) {
        return {};
    }
    return answer.substr(sizeof(ULONG) / sizeof(wchar_t)) + L'\\';
}

}  // namespace

i32 LRegistryKey::CopyTree(const ConstRCPtr<LRegistryKey>& source,
                           const ConstRCPtr<LRegistryKey>& destination) {
    return source ? source->CopyTo(destination) : E_FAIL;
}

i32 LRegistryKey::CopyTo(const ConstRCPtr<LRegistryKey>& destination) const {
    if (!destination)
        return E_FAIL;

    // Locking by address lets two threads copy between the same keys in opposite directions.
    const auto [first, second] = std::minmax({&mMutex, &destination->mMutex}, std::less());
    const Mutex::ScopedLock firstLock(first);
    const Mutex::ScopedLock secondLock(second);
    return !MayContain(*destination) && CopyInto(*destination.GetWritable()) ? 0 : E_FAIL;
}

i32 LRegistryKey::CopyTo(u32 root, const WideString& path, bool use64BitView) const {
    return CopyTo(MakeRC<LRegistryKey>(root, path, use64BitView));
}

bool LRegistryKey::MayContain(const LRegistryKey& other) const {
    const QueryGuard guard(*this);
    if (!guard)
        return false;

    // The other key needn't exist yet. It would be created below its nearest ancestor that does.
    WideString path = other.mPath;
    UniqueRegistryKey nearest;
    while (!(nearest = other.OpenHandle(path, true))) {
        if (path.IsEmpty())
            return false;
        path = path.Mid(0, std::max(path.ReverseFind(L'\\'), 0));
    }
    return GetKernelName(nearest.Get(), other.GetView())
        .starts_with(GetKernelName(mKey.Get(), GetView()));
}

bool LRegistryKey::CopyInto(LRegistryKey& destination) const {
    const QueryGuard sourceGuard(*this);
    const WriteGuard destinationGuard(destination);
    if (!sourceGuard || !destinationGuard)
        return false;
    const bool hasAllSubKeys = CopySubKeysInto(destination);
    return CopyValuesInto(destination) && hasAllSubKeys;
}

bool LRegistryKey::CopySubKeysInto(LRegistryKey& destination) const {
    WideStringArray names;
    if (GetSubKeyNames(names) < 0)
        return false;
    bool isComplete = true;
    for (const WideString& name : names)
        isComplete &= MakeChild(name)->CopyInto(*destination.MakeChild(name));
    return isComplete;
}

bool LRegistryKey::CopyValuesInto(LRegistryKey& destination) const {
    WideStringArray names;
    if (GetValueNames(names) < 0)
        return false;
    bool isComplete = true;
    for (const WideString& name : names) {
        const std::optional<RawValue> value = ReadValue(name);
        isComplete &= value && destination.WriteValue(name, value->type, value->bytes) == 0;
    }
    return isComplete;
}

}  // namespace Duvi
