/*
 * Reaches Wine's host-path conversions by looking up their exports in kernel32 at run time. On
 * plain Windows the exports are absent, so each helper reports no Wine or returns nothing. Each
 * converted string comes back on the process heap and is copied before HeapFree releases it.
 * StartHostProgram maps the host program's path to a Windows path, runs that file through
 * CreateProcessW with a quoted command line, and returns without waiting.
 */
#include "support/win32/WineHost.h"

#include "platform/win32/OwnedHandle.h"
#include "platform/win32/Utf16.h"

#include <stdexcept>
#include <system_error>
#include <windows.h>

namespace tavelin::test::wine {

namespace {

using UnixFileName = char*(CDECL*)(LPCWSTR);
using DosFileName = WCHAR*(CDECL*)(LPCSTR);

// Looks the export up by name in the already loaded kernel32 and gives nullptr when it is absent.
// The cast through void (*)() turns GetProcAddress's result into the requested function pointer
// type.
template <typename Function> Function wineFunction(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

} // namespace

bool RunsUnderWine() {
    return wineFunction<UnixFileName>("wine_get_unix_file_name") != nullptr;
}

std::optional<std::string> HostPath(const std::filesystem::path& entry) {
    const auto toUnix = wineFunction<UnixFileName>("wine_get_unix_file_name");
    if (toUnix == nullptr)
        return std::nullopt;
    // absolute and make_preferred hand Wine a full path with backslashes, so a relative or
    // slash-separated entry converts as well.
    char* text = toUnix(std::filesystem::absolute(entry).make_preferred().c_str());
    if (text == nullptr)
        return std::nullopt;
    std::string path(text);
    // The conversion's buffer is on the process heap; it is released only after it has been copied
    // into path.
    HeapFree(GetProcessHeap(), 0, text);
    return path;
}

std::optional<std::filesystem::path> WindowsPath(const std::string& hostPath) {
    const auto toDos = wineFunction<DosFileName>("wine_get_dos_file_name");
    // Without the export, as on plain Windows, text stays null and no path is returned.
    WCHAR* text = toDos ? toDos(hostPath.c_str()) : nullptr;
    if (text == nullptr)
        return std::nullopt;
    std::filesystem::path path(text);
    HeapFree(GetProcessHeap(), 0, text);
    return path;
}

void StartHostProgram(const char* program, const std::vector<std::string>& arguments) {
    const std::optional<std::filesystem::path> dosProgram = WindowsPath(program);
    if (!dosProgram)
        throw std::runtime_error(std::string("no host program ") + program);
    const std::wstring application = dosProgram->wstring();
    // The program's host path leads the command line, and each argument is wrapped in quotes. For
    // example, "/bin/ln" with -s and "a b" gives "/bin/ln" "-s" "a b".
    std::wstring commandLine = L"\"" + tavelin::win32::Utf16FromUtf8(program) + L"\"";
    for (const std::string& argument : arguments)
        commandLine += L" \"" + tavelin::win32::Utf16FromUtf8(argument) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &started))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                std::string("CreateProcessW ") + program);
    // The handles are taken over by KernelHandle objects that end at return; the started program
    // is not waited for.
    const tavelin::win32::KernelHandle process(started.hProcess);
    const tavelin::win32::KernelHandle thread(started.hThread);
}

} // namespace tavelin::test::wine
