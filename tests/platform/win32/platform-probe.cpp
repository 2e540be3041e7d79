// A program that the Windows tests start: it waits until the file named by
// TAVELIN_PROBE_RELEASE exists (when that is set), then writes to the file
// named by TAVELIN_PROBE_OUTPUT, in UTF-8, one a line: its whole command
// line, ExeDir() and CommandLineParameter(1). The file appears whole, so a
// test sees it only once it is complete.
#include "platform/Paths.h"
#include "platform/win32/CommandLineParameter.h"
#include "platform/win32/Utf16.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <windows.h>

namespace {

std::wstring environmentValue(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(length < value.size() ? length : 0);
    return value;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace tavelin;
    const std::wstring release = environmentValue(L"TAVELIN_PROBE_RELEASE");
    const std::wstring output = environmentValue(L"TAVELIN_PROBE_OUTPUT");
    if (output.empty())
        return 2;
    for (int waited = 0; !release.empty() && waited < 1000; ++waited) {
        if (GetFileAttributesW(release.c_str()) != INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(10);
    }
    const std::wstring partial = output + L".partial";
    {
        std::ofstream file(std::filesystem::path(partial), std::ios::binary);
        file << win32::Utf8FromUtf16(GetCommandLineW()) << '\n'
             << ExeDir() << '\n'
             << win32::CommandLineParameter(1) << '\n';
    }
    return MoveFileW(partial.c_str(), output.c_str()) ? 0 : 1;
}
