#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "DuviFramework/Utilities/Storage/DuviFile.h"

namespace Duvi {

/// Gives each test an empty folder. No ANSI code page can spell its name.
class ScratchFolderTest : public testing::Test {
protected:
    ScratchFolderTest() { std::filesystem::create_directories(mFolder); }

    ~ScratchFolderTest() override {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mFolder))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(mFolder);
    }

    WideString Folder() const { return mFolder.c_str(); }
    WideString Path(const WideString& name) const { return Folder() + L"\\" + name; }

    /// Makes the file, and the folders above it. Returns its path.
    WideString Put(const WideString& name, std::string_view contents = {}) const {
        const std::filesystem::path path = Path(name).GetText();
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        return Path(name);
    }

    std::string ContentsOf(const WideString& name) const {
        std::ifstream file(std::filesystem::path(Path(name).GetText()), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    bool Has(const WideString& name) const {
        return GetFileAttributesW(Path(name).GetText()) != INVALID_FILE_ATTRIBUTES;
    }

private:
    const std::filesystem::path mFolder =
        std::filesystem::temp_directory_path() /
        (L"Gr\u00F6\u00DFe \u97F3\u0416 " + std::to_wstring(GetCurrentProcessId()));
};

}  // namespace Duvi
