// A stand-in for a driver's companion server, with one simulated unit.

#include <windows.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "DuviFramework/Utilities/Storage/DeviceIdentifier.h"
#include "Simulator/Server.h"
#include "Vozureru/Common/DriverValues.h"

namespace {

constexpr std::wstring_view kDeviceOption = L"DeviceID=";
constexpr wchar_t kInstanceName[] = L"51A1A7ED000000000000000000000001";

constexpr char kUsage[] =
    "usage: Varavozu --register      enter a unit and this server in the registry, as a driver "
    "would\n"
    "       Varavozu DeviceID=<key>  serve that device; the library starts it so\n";

void WriteText(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
    const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    if (const LSTATUS error =
            RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_SZ, text.c_str(), size))
        throw std::system_error(error, std::system_category(), "can't write the registry");
}

void Register(const std::filesystem::path& server) {
    const std::wstring driver = std::wstring(kDriversKeyPath) + L'\\' + kDriverInterfaceGuid;
    WriteText(driver, L"SoftwarePath", server.parent_path());
    WriteText(driver, L"DriverInterface", server.filename());

    const Duvi::WideString product(GUIDToHexString(
        Duvi::DeviceIdentifier::PackProductGUID(kDriverVendorId, kDriverProductId)));
    const std::wstring unit =
        driver + L'\\' + product.GetText() + LR"(\Instances\)" + kInstanceName;
    WriteText(unit + LR"(\Attached)", L"", L"True");
}

std::filesystem::path GetOwnPath() {
    std::wstring path(UNICODE_STRING_MAX_CHARS, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

}  // namespace

int wmain(int argc, wchar_t** argv) try {
    const std::wstring argument = argc == 2 ? argv[1] : L"";
    if (argument == L"--register") {
        Register(GetOwnPath());
    } else if (argument.starts_with(kDeviceOption)) {
        Simulator::Server(argument.substr(kDeviceOption.size())).Run();
    } else {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
}
