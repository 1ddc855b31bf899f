#include <string>
#include <vector>

#include "Vozureru/Dll/DllTest.h"

namespace {

using Image = DllTest;

TEST_F(Image, ExportsSeventeenPlainNamesInTheOrderOfTheirOrdinals) {
    const auto& exports = *mDll->At<IMAGE_EXPORT_DIRECTORY>(
        mDll->GetHeader().DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);
    std::vector<std::string> byOrdinal(exports.NumberOfFunctions);
    for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
        byOrdinal.at(mDll->At<WORD>(exports.AddressOfNameOrdinals)[i]) =
            mDll->At<char>(mDll->At<DWORD>(exports.AddressOfNames)[i]);
    }

    EXPECT_EQ(exports.Base, 1u);
    EXPECT_EQ(exports.NumberOfNames, 17u);
    EXPECT_THAT(byOrdinal,
                testing::ElementsAre(
                    "ZEVE_ConnectDevice", "ZEVE_DisconnectDevice", "ZEVE_FindDevices",
                    "ZEVE_FindRemoteDevices", "ZEVE_GetDeviceInfo", "ZEVE_GetLocalIPAddresses",
                    "ZEVE_GetLocalNetworkDeviceInfo", "ZEVE_GetLocalNetworkDevices",
                    "ZEVE_GetParamRanges", "ZEVE_GetParamValue", "ZEVE_GetParamValues",
                    "ZEVE_IsDeviceConnected", "ZEVE_ReleaseAll", "ZEVE_RequestParamRanges",
                    "ZEVE_RequestParamValues", "ZEVE_SetParamValue", "ZEVE_SetParamValues"));
}

TEST_F(Image, CanBeMovedAndAsksForDataExecutionPrevention) {
    const IMAGE_OPTIONAL_HEADER& header = mDll->GetHeader();
    EXPECT_EQ(header.Magic, IMAGE_NT_OPTIONAL_HDR_MAGIC);
    EXPECT_TRUE(header.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
    EXPECT_GT(header.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size, 0u);
    EXPECT_TRUE(header.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
}

TEST_F(Image, CarriesTheProjectsVersion) {
    const wchar_t* const file = Support::LoadedLibrary::kFileName;
    Bytes resource(GetFileVersionInfoSizeW(file, nullptr));
    ASSERT_TRUE(GetFileVersionInfoW(file, 0, static_cast<DWORD>(resource.size()), resource.data()));

    void* found = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(resource.data(), L"\\", &found, &size));
    const auto& info = *static_cast<const VS_FIXEDFILEINFO*>(found);
    EXPECT_EQ(std::to_string(HIWORD(info.dwFileVersionMS)) + '.' +
                  std::to_string(LOWORD(info.dwFileVersionMS)) + '.' +
                  std::to_string(HIWORD(info.dwFileVersionLS)),
              PROJECT_VERSION);
    EXPECT_EQ(info.dwFileType, DWORD{VFT_DLL});
}

}  // namespace
