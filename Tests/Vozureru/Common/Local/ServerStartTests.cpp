#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include "Support/ImportPatch.h"
#include "Vozureru/Common/DeviceFixtures.h"
#include "Vozureru/Common/Library.h"

namespace {

std::filesystem::path GetProgramFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

std::wstring GetServerPath() {
    return LDeviceLocal::GetServerPath().GetText();
}

TEST(ServerPath, OnlyTwoStringsReplaceTheDefault) {
    const std::wstring beside = GetProgramFolder() / L"Varavozu.exe";
    Support::DriverRegistry registry;
    EXPECT_EQ(GetServerPath(), beside);
    registry.SetDriverValue(L"SoftwarePath", L"C:\\Driver");
    EXPECT_EQ(GetServerPath(), beside);

    const Support::DriverRegistry::Value others[] = {5u, Bytes(4)};
    for (const auto& other : others) {
        registry.SetDriverValue(L"DriverInterface", other);
        EXPECT_EQ(GetServerPath(), beside);
    }
    registry.SetDriverValue(L"DriverInterface", L"Server.exe");
    EXPECT_EQ(GetServerPath(), L"C:\\Driver\\Server.exe");
    registry.SetDriverValue(L"SoftwarePath", Bytes(4));
    EXPECT_EQ(GetServerPath(), beside);
}

TEST(ServerPath, ADefaultThatIsTooLongIsNone) {
    const Support::DriverRegistry registry;
    for (const std::size_t pathLength : {260, 261}) {
        std::wstring folder = std::filesystem::temp_directory_path() / Support::NewInstanceName();
        folder.resize(pathLength - std::wstring_view(L"\\Varavozu.exe").size(), L'x');
        const std::wstring module = folder + L"\\a.dll";
        const std::wstring longFolder = LR"(\\?\)" + folder;
        ASSERT_TRUE(CreateDirectoryW(longFolder.c_str(), nullptr));
        EXPECT_TRUE(
            CopyFileW((GetProgramFolder() / L"Vozureru.dll").c_str(), module.c_str(), true));

        gModuleHandle = LoadLibraryW(module.c_str());
        EXPECT_EQ(GetServerPath().size(), pathLength <= MAX_PATH ? pathLength : 0);
        FreeLibrary(std::exchange(gModuleHandle, nullptr));
        DeleteFileW(module.c_str());
        RemoveDirectoryW(longFolder.c_str());
    }
}

// Counts this program's attempts to open one pipe, and the processes that it starts.
class ServerStarts {
public:
    explicit ServerStarts(std::wstring pipe) {
        gPipe = std::move(pipe);
        gOpens = 0;
        gStarts = 0;
    }

    int CountOpens() const { return gOpens; }
    int CountStarts() const { return gStarts; }

private:
    static HANDLE WINAPI Open(const wchar_t* name, DWORD access, DWORD sharing,
                              SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                              HANDLE model) {
        if (name && name == gPipe)
            ++gOpens;
        return OpenPatch::Original()(name, access, sharing, security, disposition, flags, model);
    }

    static BOOL WINAPI Start(const wchar_t* application, wchar_t* commandLine,
                             SECURITY_ATTRIBUTES* processSecurity,
                             SECURITY_ATTRIBUTES* threadSecurity, BOOL inherit, DWORD flags,
                             void* environment, const wchar_t* folder, STARTUPINFOW* startup,
                             PROCESS_INFORMATION* started) {
        ++gStarts;
        return StartPatch::Original()(application, commandLine, processSecurity, threadSecurity,
                                      inherit, flags, environment, folder, startup, started);
    }

    using OpenPatch = Support::ImportPatch<decltype(CreateFileW), Open>;
    using StartPatch = Support::ImportPatch<decltype(CreateProcessW), Start>;

    static inline std::wstring gPipe;
    static inline std::atomic<int> gOpens = 0;
    static inline std::atomic<int> gStarts = 0;
    const OpenPatch mOpenPatch{"CreateFileW"};
    const StartPatch mStartPatch{"CreateProcessW"};
};

class ServerStart : public testing::Test {
protected:
    void SetServer(const std::wstring& file) {
        registry.SetDriverValue(L"SoftwarePath", GetProgramFolder().wstring());
        registry.SetDriverValue(L"DriverInterface", file);
    }

    Support::DriverRegistry registry;
    const std::wstring instance = Support::NewInstanceName();
    const std::wstring key = Support::DeviceKeyOf(instance);
    const Duvi::RCPtr<LDeviceLocal> device = LDeviceLocal::Create(IdentifierOf(instance));
};

TEST_F(ServerStart, AServerThatIsMissingOrCannotRunIsNotWaitedFor) {
    // Waiting for the pipes would take this long at the very least.
    constexpr u64 kAllPausesMs = 4900;
    for (const wchar_t* file : {L"Missing.exe", L"."}) {
        SetServer(file);
        const u64 start = GetTickCount64();
        EXPECT_EQ(device->Connect(nullptr, nullptr), -6);
        EXPECT_LT(GetTickCount64() - start, kAllPausesMs);
    }
}

TEST_F(ServerStart, TheRequestPipeIsClosedWhenTheOtherNeverAppears) {
    Support::ServerPipe requests(LR"(\\.\pipe\S)" + key);
    requests.Open();
    EXPECT_EQ(device->Connect(nullptr, nullptr), -6);
    EXPECT_FALSE(requests.Read());
}

TEST_F(ServerStart, GivesTheServerItsPathAndTheDeviceKeyInQuotes) {
    const std::filesystem::path folder = GetProgramFolder();
    const std::filesystem::path kept =
        std::filesystem::temp_directory_path() / (instance + L".txt");
    SetServer(L"CommandLineProbe.exe");
    ASSERT_TRUE(SetEnvironmentVariableW(L"COMMAND_LINE_PROBE", kept.c_str()));
    auto connect =
        std::async(std::launch::async, [&] { return device->Connect(nullptr, nullptr); });

    // Once the probe has had its say, the pipes appear, as a server's would.
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(kept); }));
    const ScriptedServer server(key);
    EXPECT_EQ(connect.get(), 0);
    device->Disconnect();
    SetEnvironmentVariableW(L"COMMAND_LINE_PROBE", nullptr);

    std::ifstream file(kept, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    file.close();
    std::filesystem::remove(kept);
    std::wstring line(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(line.data(), bytes.data(), line.size() * sizeof(wchar_t));
    EXPECT_EQ(line, L"\"" + folder.wstring() +
                        L"\\CommandLineProbe.exe\" DeviceID=\"DeviceID"
                        L"010203040912000001000000DECAFBAD" +
                        instance + L"\"");
}

TEST_F(ServerStart, AServerThatIsSlowToMakeItsPipeIsStartedOnce) {
    SetServer(L"CommandLineProbe.exe");
    const ServerStarts starts(LR"(\\.\pipe\S)" + key);
    auto connect =
        std::async(std::launch::async, [&] { return device->Connect(nullptr, nullptr); });

    // A second of the five that the library waits.
    EXPECT_TRUE(WaitUntil([&] { return starts.CountOpens() >= 20; }));
    const ScriptedServer server(key);
    EXPECT_EQ(connect.get(), 0);
    EXPECT_EQ(starts.CountStarts(), 1);
    device->Disconnect();
}

TEST_F(ServerStart, ABusyPipeIsWaitedFor) {
    SetServer(L"Missing.exe");
    const ScriptedServer server(key);
    const auto rival = LDeviceLocal::Create(IdentifierOf(instance));
    ASSERT_EQ(rival->Connect(nullptr, nullptr), 0);

    auto connect =
        std::async(std::launch::async, [&] { return device->Connect(nullptr, nullptr); });
    EXPECT_EQ(connect.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    rival->Disconnect();
    EXPECT_EQ(connect.get(), 0);
    device->Disconnect();
}

}  // namespace
