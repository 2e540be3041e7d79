#include "shell/win32/ErrorBoxes.h"

#include "platform/win32/Utf16.h"
#include "shell/core/EscapedError.h"
#include "shell/core/ProgramStart.h"
#include "shell/win32/ApplicationWindow.h"

#include <windows.h>

namespace tavelin::win32 {

void ShowErrorBox(std::string_view message, std::string_view caption) {
    MessageBoxW(ApplicationWindowHandle(), Utf16FromUtf8(message).c_str(),
                Utf16FromUtf8(caption).c_str(), MB_OK);
}

void ShowEscapedError(std::string_view message) {
    MessageBoxW(ApplicationWindowHandle(), Utf16FromUtf8(EscapedErrorText(message)).c_str(),
                Utf16FromUtf8(kApplicationTitle).c_str(), MB_OK | MB_ICONERROR);
}

} // namespace tavelin::win32
