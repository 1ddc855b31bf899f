// File's questions about one path, and the changes to one file.

#include <windows.h>

#include <io.h>
#include <sys/stat.h>

#include <bit>
#include <ctime>
#include <optional>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/Storage/DuviFile.h"

namespace Duvi {
namespace {

constexpr i64 kTicksPerMillisecond = 10'000;
constexpr i64 kTicksFrom1601To1970 = 116'444'736'000'000'000;

std::optional<i64> GetLastWriteMillisecondsSince1970(const WideString& path) {
    // Only an open handle reports on a link's target instead of the link.
    const UniqueHandle file(CreateFileW(path.GetText(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME written;
    if (!file || !GetFileTime(file.Get(), nullptr, nullptr, &written))
        return std::nullopt;
    const i64 ticks = std::bit_cast<i64>(written);
    if (ticks < kTicksFrom1601To1970)
        return std::nullopt;
    return (ticks - kTicksFrom1601To1970) / kTicksPerMillisecond;
}

}  // namespace

bool File::Exists(const WideString& path) {
    return GetFileAttributesW(path.GetText()) != INVALID_FILE_ATTRIBUTES;
}

bool File::IsFile(const WideString& path) {
    const DWORD attributes = GetFileAttributesW(path.GetText());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool File::IsDirectory(const WideString& path) {
    const DWORD attributes = GetFileAttributesW(path.GetText());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool File::HasDriveRoot(const WideString& path) {
    const WideString root = path.Mid(0, 3);
    return root.Mid(1) == L":\\" && IsDirectory(root);
}

i32 File::GetModificationTime(const WideString& path, TimeFields* time) {
    if (!IsFile(path))
        return E_INVALIDARG;
    const std::optional<i64> milliseconds = GetLastWriteMillisecondsSince1970(path);
    if (!milliseconds)
        return E_FAIL;

    const __time64_t seconds = *milliseconds / 1000;
    std::tm local;
    if (_localtime64_s(&local, &seconds) != 0)
        return E_FAIL;
    *time = {.year = local.tm_year + 1900,
             .month = local.tm_mon + 1,
             .dayOfWeek = local.tm_wday,
             .day = local.tm_mday,
             .hour = local.tm_hour,
             .minute = local.tm_min,
             .second = local.tm_sec,
             .millisecond = static_cast<i32>(*milliseconds % 1000)};
    return 0;
}

WideString File::GetLongPath(const WideString& path) {
    wchar_t expanded[MAX_PATH];
    const DWORD length = GetLongPathNameW(path.GetText(), expanded, MAX_PATH);
    return length > 0 && length < MAX_PATH ? WideString(expanded) : path;
}

i32 File::Copy(const WideString& from, const WideString& to, bool overwrite) {
    return CopyFileW(from.GetText(), to.GetText(), !overwrite) ? 0 : E_FAIL;
}

i32 File::Delete(const WideString& path) {
    return IsFile(path) && DeleteFileW(path.GetText()) ? 0 : E_FAIL;
}

i32 File::SetReadOnly(const WideString& path, bool readOnly) {
    return _wchmod(path.GetText(), readOnly ? _S_IREAD : _S_IWRITE) == 0 ? 0 : E_FAIL;
}

}  // namespace Duvi
