// File's work on paths as text. Nothing here touches the file system.

#include "DuviFramework/Utilities/Storage/DuviFile.h"

namespace Duvi {
namespace {

WideString TakeAfter(const WideString& path, i32 index) {
    const WideString rest = path.Mid(index + 1);
    return rest.IsEmpty() ? path : rest;
}

}  // namespace

bool File::EndsWithSeparator(const WideString& path) {
    return path.GetView().ends_with(L'\\');
}

WideString File::GetDirectory(const WideString& path) {
    const i32 separator = path.ReverseFind(L'\\');
    return separator < 0 ? path : path.Mid(0, separator);
}

WideString File::GetFileName(const WideString& path) {
    return TakeAfter(path, std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/')));
}

WideString File::GetExtension(const WideString& path) {
    return TakeAfter(path, path.ReverseFind(L'.'));
}

WideString File::RemoveExtension(const WideString& path) {
    const i32 dot = path.ReverseFind(L'.');
    return dot <= 0 ? path : path.Mid(0, dot);
}

WideString File::MakeValidFileName(const WideString& name) {
    return WideString(name).ReplaceAnyOf(L"\\/:*?\"<>|&;,^()", L'_');
}

}  // namespace Duvi
