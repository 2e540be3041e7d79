// Stands in for a program that Tavelin starts ("defrag", "notepad"): appends
// its whole command line, as one UTF-8 line, to <its own name>.txt in the
// folder named by TAVELIN_RECORDINGS, and ends at once.
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/Utf16.h"

#include <filesystem>
#include <string>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring folder(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"TAVELIN_RECORDINGS", folder.data(),
                                                 static_cast<DWORD>(folder.size()));
    if (length == 0 || length >= folder.size())
        return 2;
    folder.resize(length);
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const std::filesystem::path record =
        std::filesystem::path(folder) / std::filesystem::path(self).stem().concat(L".txt");
    // Appending whole lines, so that starts that overlap keep a line each.
    const tavelin::win32::KernelHandle file(
        CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return 1;
    const std::string line = tavelin::win32::Utf8FromUtf16(GetCommandLineW()) + "\n";
    DWORD written = 0;
    return WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                   written == line.size()
               ? 0
               : 1;
}
