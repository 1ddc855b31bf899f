// Started in place of a program, this keeps only the command line that it was given: as UTF-16
// text, in the file that the environment variable COMMAND_LINE_PROBE names. The file appears whole
// or not at all. It uses no C++ library, so that it needs no DLL beside it.

#include <windows.h>

#include <cwchar>
#include <iterator>

int main() {
    constexpr wchar_t kPart[] = L".part";
    wchar_t path[MAX_PATH];
    wchar_t part[MAX_PATH + std::size(kPart)];
    const DWORD length = GetEnvironmentVariableW(L"COMMAND_LINE_PROBE", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 2;
    std::swprintf(part, std::size(part), L"%ls%ls", path, kPart);

    const HANDLE file = CreateFileW(part, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const wchar_t* const line = GetCommandLineW();
    const auto size = static_cast<DWORD>(std::wcslen(line) * sizeof(wchar_t));
    DWORD written = 0;
    const bool whole = WriteFile(file, line, size, &written, nullptr) && written == size;
    CloseHandle(file);
    return whole && MoveFileW(part, path) ? 0 : 1;
}
