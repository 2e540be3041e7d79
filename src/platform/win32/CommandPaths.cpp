/*
 * Supplies the program's command-line arguments, full paths and default log folder on Windows.
 * Each result is UTF-8, converted from the wide system calls, and any "\\?\" long-path prefix is
 * stripped so that callers see ordinary drive or UNC paths.
 */
#include "platform/CommandPaths.h"

#include "platform/win32/StateFolder.h"
#include "platform/win32/Utf16.h"

#include <shellapi.h>
#include <windows.h>

namespace tavelin {

namespace {

// "\\?\C:\x" as "C:\x", "\\?\UNC\server\share" as "\\server\share".
std::wstring withoutLongPrefix(std::wstring path) {
    // substr(7) keeps the final backslash of "\\?\UNC\", and the added one restores the leading
    // pair.
    if (path.starts_with(L"\\\\?\\UNC\\"))
        return L"\\" + path.substr(7);
    if (path.starts_with(L"\\\\?\\"))
        return path.substr(4);
    return path;
}

} // namespace

// argc and argv are ignored. The list is rebuilt from the wide command line so that names outside
// the code page survive.
std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    if (arguments == nullptr)
        return result;
    // Index 0 is the program itself and is skipped.
    for (int index = 1; index < count; ++index)
        result.push_back(win32::Utf8FromUtf16(arguments[index]));
    // CommandLineToArgvW allocates the array as one block, which LocalFree releases.
    LocalFree(arguments);
    return result;
}

std::optional<std::string> ProgramPathOf(std::string_view typed) {
    if (typed.empty())
        return std::nullopt;
    const std::wstring wide = win32::Utf16FromUtf8(typed);
    // With no buffer, the call returns the size needed including the terminating null.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::nullopt;
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // On success the second call returns the length without the null, so a result not below needed
    // means the path did not fit and is treated as failure.
    if (written == 0 || written >= needed)
        return std::nullopt;
    full.resize(written);
    return win32::Utf8FromUtf16(withoutLongPrefix(std::move(full)));
}

std::string NativePathOf(std::string_view programPath) {
    return std::string(programPath);
}

// Opens the state folder of the running kind of user, creating it if it is missing.
SystemResult<std::string> DefaultLogFolder() {
    const SystemResult<win32::StateFolder> folder =
        win32::OpenStateFolder(win32::RunningKind(), win32::StateFolderUse::CreateIfMissing);
    if (!folder.Succeeded())
        return folder.Status();
    std::string path = win32::Utf8FromUtf16(withoutLongPrefix(folder.Value().path));
    // The result always ends in a backslash so that a file name can be appended directly.
    if (!path.ends_with('\\'))
        path.push_back('\\');
    return path;
}

} // namespace tavelin
