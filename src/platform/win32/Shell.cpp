#include "platform/Shell.h"

#include "platform/win32/Utf16.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

namespace tavelin {

void ShellOpen(std::string_view program, std::string_view parameters) {
    const std::wstring programText = win32::Utf16FromUtf8(program);
    const std::wstring parameterText = win32::Utf16FromUtf8(parameters);
    // The shell finds a bare name such as "notepad" or "defrag" itself; what
    // it answers is not examined, so a program that cannot start goes unreported.
    ShellExecuteW(nullptr, L"open", programText.c_str(), parameterText.c_str(), nullptr, SW_SHOW);
}

} // namespace tavelin
