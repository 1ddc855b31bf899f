#include <functional>
#include <string>
#include <string_view>

#include "DuviFramework/Utilities/Storage/DuviFile.h"
#include "Vozureru/Common/Library.h"
#include "Vozureru/Common/Local/DeviceLocal.h"
#include "Vozureru/Common/Local/DriverEntries.h"

using Duvi::WideString;

namespace {

constexpr std::wstring_view kServerFileName = L"Varavozu.exe";
constexpr wchar_t kRequestPipePrefix[] = L"\\\\.\\pipe\\S";
constexpr wchar_t kNotificationPipePrefix[] = L"\\\\.\\pipe\\N";

constexpr u32 kOpenAttempts = 100;
constexpr u32 kOpenPauseMs = 50;
constexpr u32 kBusyPipeLimitMs = 20'000;

WideString GetDefaultServerPath() {
    wchar_t modulePath[2 * MAX_PATH + 1];
    const DWORD length =
        GetModuleFileNameW(GetModuleHandleOfLibrary(), modulePath, std::size(modulePath));
    if (length == 0 || length == std::size(modulePath))
        return {};

    const std::wstring_view module(modulePath, length);
    const std::wstring_view folder = module.substr(0, module.rfind(L'\\') + 1);
    if (folder.size() + kServerFileName.size() > MAX_PATH)
        return {};
    return WideString(folder) + WideString(kServerFileName);
}

bool StartServer(const WideString& path, const WideString& deviceKey) {
    if (!Duvi::File::Exists(path))
        return false;

    std::wstring commandLine = L'"' + std::wstring(path.GetView()) + L"\" DeviceID=\"" +
                               std::wstring(deviceKey.GetView()) + L'"';
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return false;
    }
    const Duvi::UniqueHandle process(started.hProcess);
    const Duvi::UniqueHandle thread(started.hThread);
    return true;
}

// `onMissing` runs when the pipe is first found missing, and says whether it is worth waiting for.
bool OpenPipe(MessagePipe& pipe, const WideString& name, const std::function<bool()>& onMissing) {
    u32 attempts = 0;
    while (const DWORD error = pipe.Open(name.GetText())) {
        if (error == ERROR_PIPE_BUSY) {
            if (!WaitNamedPipeW(name.GetText(), kBusyPipeLimitMs))
                return false;
            continue;
        }
        if ((attempts == 0 && !onMissing()) || ++attempts == kOpenAttempts)
            return false;
        Sleep(kOpenPauseMs);
    }
    return pipe.EnterMessageMode();
}

}  // namespace

WideString LDeviceLocal::GetDeviceID() const {
    const DeviceRecord::Version id = GetIdentifier();
    return WideString(L"DeviceID") + id->GetProductGUIDString() + id->GetInstanceGUIDString();
}

WideString LDeviceLocal::GetServerPath() {
    const auto key = MakeDriversKey()->OpenSubKey(kDriverInterfaceGuid);
    const std::optional<Duvi::VariantEx> folder = ReadDriverValue(key, L"SoftwarePath");
    const std::optional<Duvi::VariantEx> file = ReadDriverValue(key, L"DriverInterface");
    if (folder && folder->GetString() && file && file->GetString())
        return folder->GetWideString() + L"\\" + file->GetWideString();
    return GetDefaultServerPath();
}

i32 LDeviceLocal::OpenPipes() {
    // The key is only letters and digits, so a pipe's name can hold it as it is.
    const WideString key = GetDeviceID();
    const auto startServer = [&] { return StartServer(GetServerPath(), key); };
    const bool opened =
        OpenPipe(mRequestPipe, WideString(kRequestPipePrefix) + key, startServer) &&
        OpenPipe(mNotificationPipe, WideString(kNotificationPipePrefix) + key, [] { return true; });
    return opened ? 0 : E_FAIL;
}
