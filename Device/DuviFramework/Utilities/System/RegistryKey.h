#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/Storage/ConstRCPtrArray.h"
#include "DuviFramework/Utilities/Storage/StringArrayT.h"
#include "DuviFramework/Utilities/System/Event.h"

namespace Duvi {

class IVariant;
class VariantEx;
struct LRegistryValue;

struct RegistryKeyTraits {
    using Type = HKEY;
    static HKEY Invalid() { return static_cast<HKEY>(INVALID_HANDLE_VALUE); }
    // A failed open may store null.
    static bool IsValid(HKEY key) { return key && key != Invalid(); }
    static void Close(HKEY key) { RegCloseKey(key); }
};

using UniqueRegistryKey = UniqueResource<RegistryKeyTraits>;

/// One key of the registry, named by a root and a path. The key needn't exist.
///
/// Each operation opens the key for as long as it runs, unless Open has left it open. Those that
/// write create a missing key, even when they then fail. Results are 0 or E_FAIL unless stated.
///
/// Thread-safe, except that Open, Close and NotifyChange must not overlap another call. A subkey
/// object may outlive the key that made it.
class LRegistryKey : public virtual LRefCountedObject {
public:
    static constexpr u32 kClassesRoot = 0;
    static constexpr u32 kCurrentUser = 1;
    static constexpr u32 kLocalMachine = 2;
    static constexpr u32 kUsers = 3;

    /// `path` has no leading backslash. Under any other root than those above, nothing opens.
    LRegistryKey(u32 root, const WideString& path, bool use64BitView);

    /// The predefined handle of a root, or all bits set for an unknown one.
    static HKEY GetRootKey(u32 index);

    /// Whether this is a 32-bit process on 64-bit Windows.
    static bool IsWow64();

    /// The last part of the path.
    WideString GetName() const;

    /// 1 means that it was open, or closed, already. A key opened read-only refuses all writes.
    i32 Open(bool readOnly);
    i32 Close();

    /// REG_SZ reads as a string and REG_DWORD as an unsigned 32-bit number. Any other type is taken
    /// for a serialised variant; when it isn't one, the result is 0 and `value` stays as it was, as
    /// it does on failure. The empty name means the key's default value.
    i32 GetValue(const WideString& name, VariantEx& value) const;
    i32 GetValue(const RCPtr<LRegistryValue>& record) const;

    /// Stores the value so that GetValue gives it back. For one that has to be serialised, success
    /// is the number of bytes stored.
    i32 SetValue(const WideString& name, const IVariant& value);
    i32 SetValue(const ConstRCPtr<LRegistryValue>& record);

    i32 DeleteValue(const WideString& name);

    /// In the registry's order. Stops with E_FAIL at a name longer than 254 characters.
    i32 GetValueNames(WideStringArray& names) const;
    i32 GetSubKeyNames(WideStringArray& names) const;

    /// Null unless a subkey has exactly this name, in the same letter case.
    [[nodiscard]] RCPtr<LRegistryKey> OpenSubKey(const WideString& name) const;

    /// Null when this key can't be written. The subkey is created by the first write to it.
    [[nodiscard]] RCPtr<LRegistryKey> MakeSubKey(const WideString& name);

    /// Failure leaves `keys` as it was.
    i32 GetSubKeys(ConstRCPtrArray<LRegistryKey, 1, 0>& keys) const;
    i32 GetWritableSubKeys(ConstRCPtrArray<LRegistryKey, 1, 0>& keys);

    /// Deletes a subkey with all that lies below it, deepest keys first.
    i32 DeleteSubKey(const WideString& name);

    /// Copies all subkeys, and each value's type and bytes. What can't be copied makes the result
    /// E_FAIL, but doesn't stop the rest. A destination that is the source or lies inside it, under
    /// whatever name, is refused.
    static i32 CopyTree(const ConstRCPtr<LRegistryKey>& source,
                        const ConstRCPtr<LRegistryKey>& destination);
    i32 CopyTo(const ConstRCPtr<LRegistryKey>& destination) const;
    i32 CopyTo(u32 root, const WideString& path, bool use64BitView) const;

    /// Has Windows set `light` at the key's next change. The key must have been opened with Open.
    /// Returns E_INVALIDARG for a null light.
    i32 NotifyChange(const ConstRCPtr<LTrafficLight>& light, bool watchSubtree) const;

private:
    class QueryGuard;
    class WriteGuard;

    struct RawValue {
        DWORD type;
        std::vector<u8> bytes;
    };

    REGSAM GetView() const { return mUse64BitView ? KEY_WOW64_64KEY : 0; }
    UniqueRegistryKey OpenHandle(const WideString& path, bool readOnly) const;
    RCPtr<LRegistryKey> MakeChild(const WideString& name) const;

    std::optional<RawValue> ReadValue(const WideString& name) const;
    i32 WriteValue(const WideString& name, DWORD type, ByteSpan bytes);

    bool MayContain(const LRegistryKey& other) const;
    bool CopyInto(LRegistryKey& destination) const;
    bool CopySubKeysInto(LRegistryKey& destination) const;
    bool CopyValuesInto(LRegistryKey& destination) const;

    mutable UniqueRegistryKey mKey;
    const u32 mRoot;
    const WideString mPath;
    const bool mUse64BitView;
    mutable Mutex mMutex;
};

}  // namespace Duvi
