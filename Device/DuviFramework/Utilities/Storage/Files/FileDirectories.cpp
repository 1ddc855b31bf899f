// File's work on directories: creating, listing, searching and deleting them.

#include <windows.h>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/Storage/DuviFile.h"
#include "DuviFramework/Utilities/Storage/StringArrayT.h"

namespace Duvi {
namespace {

struct SearchTraits {
    using Type = HANDLE;
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE search) { FindClose(search); }
};

bool IsFileEntry(const WIN32_FIND_DATAW& entry) {
    return !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsListedDirectoryEntry(const WIN32_FIND_DATAW& entry) {
    return !IsFileEntry(entry) && entry.cFileName[0] != L'.';
}

// How a search of a directory ended. One that found nothing at all is complete.
enum class Listing { kComplete, kNotBegun, kBrokenOff };

bool IsNothingFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
}

Listing AppendEntries(const WideString& base, const WideString& pattern,
                      bool (*isWanted)(const WIN32_FIND_DATAW&), IArray<WideString>& paths) {
    WIN32_FIND_DATAW entry;
    const UniqueResource<SearchTraits> search(FindFirstFileW((base + pattern).GetText(), &entry));
    if (!search)
        return IsNothingFound(GetLastError()) ? Listing::kComplete : Listing::kNotBegun;
    do {
        if (isWanted(entry))
            paths.AppendItem(base + entry.cFileName);
    } while (FindNextFileW(search.Get(), &entry));
    return GetLastError() == ERROR_NO_MORE_FILES ? Listing::kComplete : Listing::kBrokenOff;
}

Listing ListFileEntries(const WideString& directory, const WideString& pattern,
                        IArray<WideString>& paths) {
    return AppendEntries(directory + L"\\", pattern, IsFileEntry, paths);
}

Listing ListSubdirectoryEntries(const WideString& directory, IArray<WideString>& paths) {
    const WideString base = File::EndsWithSeparator(directory) ? directory : directory + L"\\";
    return AppendEntries(base, L"*", IsListedDirectoryEntry, paths);
}

// A listing that can't begin counts as one that found nothing; only one that breaks off fails.
i32 CountOf(Listing listing, const IArray<WideString>& paths) {
    return listing == Listing::kBrokenOff ? E_FAIL : static_cast<i32>(paths.GetCount());
}

// Windows drops spaces and dots from the end of a path, but not from its middle. Such a name would
// be examined as one directory and listed as another.
bool IsAmbiguous(const WideString& path) {
    const WideString name = File::GetFileName(path);
    return name != L"." && name != L".." &&
           (name.GetView().ends_with(L' ') || name.GetView().ends_with(L'.'));
}

bool MayBeLink(const WideString& path) {
    // With a separator at its end, the name may stand for the link's target.
    const WideString::View text = path.GetView();
    const WideString name(text.substr(0, text.find_last_not_of(L"\\/") + 1));
    if (IsAmbiguous(name))
        return true;
    const DWORD attributes = GetFileAttributesW(name.GetText());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// What a listing that failed missed would stay in any case, so the directory is left as it was
// rather than half emptied.
void DeleteContents(const WideString& directory, bool makeWritable) {
    WideStringArray files, subdirectories;
    if (ListFileEntries(directory, L"*.*", files) != Listing::kComplete ||
        ListSubdirectoryEntries(directory, subdirectories) != Listing::kComplete) {
        return;
    }
    for (const WideString& file : files)
        File::DeleteRecursive(file, makeWritable);
    for (const WideString& subdirectory : subdirectories)
        File::DeleteRecursive(subdirectory, false);
}

}  // namespace

i32 File::CreateDirectories(const WideString& path) {
    if (Exists(path))
        return IsDirectory(path) ? 1 : E_FAIL;

    // Drives, shares and existing directories all refuse, so only the outcome is judged.
    const WideString::View text = path.GetView();
    for (u32 i = 1; i < text.size(); ++i) {
        if (text[i] == L'\\' || text[i] == L'/')
            CreateDirectoryW(path.Mid(0, i).GetText(), nullptr);
    }
    CreateDirectoryW(path.GetText(), nullptr);
    return IsDirectory(path) ? 0 : E_FAIL;
}

i32 File::DeleteRecursive(const WideString& path, bool makeWritable) {
    // "C:" names the drive's current directory, but would be listed as its root.
    if (path.EndsWith(L":"))
        return E_FAIL;
    if (!IsDirectory(path)) {
        if (makeWritable)
            SetReadOnly(path, false);
        return Delete(path);
    }
    if (!MayBeLink(path))
        DeleteContents(path, makeWritable);
    return RemoveDirectoryW(path.GetText()) ? 0 : E_FAIL;
}

i32 File::ListFiles(const WideString& directory, const WideString& pattern,
                    IArray<WideString>& names) {
    // The arguments may be items of the array.
    const bool isDirectory = IsDirectory(directory);
    const WideString folder = directory, wanted = pattern;
    names.RemoveAll();
    return isDirectory ? CountOf(ListFileEntries(folder, wanted, names), names) : E_NOTIMPL;
}

i32 File::ListDirectories(const WideString& directory, IArray<WideString>& names) {
    const bool isDirectory = IsDirectory(directory);
    const WideString folder = directory;
    names.RemoveAll();
    return isDirectory ? CountOf(ListSubdirectoryEntries(folder, names), names) : E_INVALIDARG;
}

WideString File::FindInDirectories(const WideString& name,
                                   const IConstIterable<WideString>& directories) {
    if (IsFile(name))
        return name;
    const WideString fileName = GetFileName(name);
    for (u32 i = 0; i < directories.GetCount(); ++i) {
        const WideString path = directories.ConstAt(i) + L"\\" + fileName;
        if (IsFile(path))
            return path;
    }
    return {};
}

}  // namespace Duvi
