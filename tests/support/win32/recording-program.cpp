// The Windows stand-in for the programs the tests' runs start: copied under
// a program's name ("defrag.exe", "notepad.exe"), it adds to the file
// "calls" beside itself the line "<its name> <the parameter text>" in UTF-8.
#include "platform/win32/Utf16.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <windows.h>

namespace {

// The command line after the program's name, which comes first, quoted or not.
std::wstring_view parameterText(std::wstring_view commandLine) {
    std::size_t end = 0;
    if (commandLine.starts_with(L'"')) {
        end = commandLine.find(L'"', 1);
        end = end == std::wstring_view::npos ? commandLine.size() : end + 1;
    } else {
        end = std::min(commandLine.find_first_of(L" \t"), commandLine.size());
    }
    commandLine.remove_prefix(end);
    const std::size_t start = commandLine.find_first_not_of(L" \t");
    return start == std::wstring_view::npos ? std::wstring_view() : commandLine.substr(start);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const std::filesystem::path program(self);
    const std::string line = tavelin::win32::Utf8FromUtf16(program.stem().wstring()) + " " +
                             tavelin::win32::Utf8FromUtf16(parameterText(GetCommandLineW())) + "\n";
    const std::wstring record = (program.parent_path() / L"calls").wstring();
    // Two programs started at once take turns at the record.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const HANDLE file = CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            const bool done =
                WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                written == line.size();
            CloseHandle(file);
            return done ? 0 : 1;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            return 1;
        Sleep(10);
    }
    return 1;
}
