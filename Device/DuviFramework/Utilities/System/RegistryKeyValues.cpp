// LRegistryKey's conversions between stored values and variants.

#include <string>

#include "DuviFramework/Utilities/Storage/VariantEx.h"
#include "DuviFramework/Utilities/System/RegistryKey.h"
#include "DuviFramework/Utilities/System/RegistryValue.h"

namespace Duvi {
namespace {

// Windows stores whatever it is given, so the terminator may be missing.
WideString ReadText(ByteSpan bytes) {
    std::wstring text;
    ByteReader reader(bytes);
    while (const wchar_t unit = reader.Read<wchar_t>().value_or(0))
        text += unit;
    return text.c_str();
}

}  // namespace

i32 LRegistryKey::GetValue(const WideString& name, VariantEx& value) const {
    std::optional<RawValue> stored = ReadValue(name);
    if (!stored)
        return E_FAIL;

    std::vector<u8>& bytes = stored->bytes;
    if (stored->type == REG_SZ) {
        value.SetString(NarrowString(ReadText(bytes)));
    } else if (stored->type == REG_DWORD) {
        if (bytes.size() > sizeof(u32))
            return E_FAIL;
        bytes.resize(sizeof(u32));
        value.SetUInt32(*ByteReader(bytes).Read<u32>());
    } else if (VariantEx read;
               read.Deserialize(bytes.data(), static_cast<u32>(bytes.size())) == 0) {
        value = read;
    }
    return 0;
}

i32 LRegistryKey::GetValue(const RCPtr<LRegistryValue>& record) const {
    return record ? GetValue(record->name, record->value) : E_FAIL;
}

i32 LRegistryKey::SetValue(const WideString& name, const IVariant& value) {
    if (value.GetType() == kVariantString) {
        const WideString text(value.GetString());
        return WriteValue(name, REG_SZ,
                          AsBytes(text.GetText(), (text.GetLength() + 1) * sizeof(wchar_t)));
    }
    if (value.GetType() == kVariantUInt32)
        return WriteValue(name, REG_DWORD, BytesOf(value.GetUInt32()));

    std::vector<u8> bytes(value.GetSerializedSize());
    const i32 size = value.Serialize(bytes.data(), static_cast<u32>(bytes.size()));
    return size >= 0 && WriteValue(name, REG_BINARY, bytes) == 0 ? size : E_FAIL;
}

i32 LRegistryKey::SetValue(const ConstRCPtr<LRegistryValue>& record) {
    return record ? SetValue(record->name, record->value) : E_FAIL;
}

}  // namespace Duvi
