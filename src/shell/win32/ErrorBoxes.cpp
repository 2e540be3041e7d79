/*
 * Shows message boxes owned by the application window while every enabled window of the thread is
 * disabled, so none of them takes input until the box is closed. Afterwards exactly the windows
 * that were disabled are enabled again, and the window that was active before is reactivated.
 * ShowErrorBox shows a plain OK box, and ShowEscapedError shows the escaped text under the
 * program's title with the error icon.
 */
#include "shell/win32/ErrorBoxes.h"

#include "platform/win32/Utf16.h"
#include "shell/core/EscapedError.h"
#include "shell/core/ProgramStart.h"
#include "shell/win32/ApplicationWindow.h"

#include <vector>
#include <windows.h>

namespace tavelin {

namespace {

// While a box is open, the program's windows take no clicks and no keys, as
// behind a modal dialog; afterwards the window that was active is again.
class ProgramWindowsDisabled {
public:
    // The active window is read before any window is disabled, so the one to reactivate is the one
    // the user was in.
    ProgramWindowsDisabled() : m_active(GetActiveWindow()) {
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM disabled) -> BOOL {
                // Only windows enabled at this moment are disabled and recorded. A window that was
                // already disabled, for example by an outer box, stays disabled afterwards.
                if (IsWindowEnabled(window)) {
                    EnableWindow(window, FALSE);
                    reinterpret_cast<std::vector<HWND>*>(disabled)->push_back(window);
                }
                // Returning TRUE lets the enumeration go on through every window of the thread.
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&m_disabled));
    }
    ~ProgramWindowsDisabled() {
        for (HWND window : m_disabled)
            EnableWindow(window, TRUE);
        // The active window may have been destroyed while the box was open, so it is reactivated
        // only if it still exists.
        if (m_active != nullptr && IsWindow(m_active))
            SetActiveWindow(m_active);
    }
    // A copy would enable the same windows a second time when it was destroyed.
    ProgramWindowsDisabled(const ProgramWindowsDisabled&) = delete;
    ProgramWindowsDisabled& operator=(const ProgramWindowsDisabled&) = delete;

private:
    HWND m_active;
    std::vector<HWND> m_disabled;
};

int showModalBox(std::string_view message, std::string_view caption, UINT style) {
    // The guard lives until MessageBoxW has returned, so the windows are enabled again only after
    // the box is closed.
    const ProgramWindowsDisabled modal;
    return MessageBoxW(win32::ApplicationWindowHandle(), win32::Utf16FromUtf8(message).c_str(),
                       win32::Utf16FromUtf8(caption).c_str(), style);
}

} // namespace

void win32::ShowErrorBox(std::string_view message, std::string_view caption) {
    showModalBox(message, caption, MB_OK);
}

void ShowEscapedError(std::string_view message) {
    showModalBox(EscapedErrorText(message), kApplicationTitle, MB_OK | MB_ICONERROR);
}

} // namespace tavelin
