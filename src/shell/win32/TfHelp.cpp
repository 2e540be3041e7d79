/*
 * Builds the help window from its table and fills the mHelp memo with the help lines before
 * letting messages reach HandleMessage. The Close button and the close message both only hide the
 * window.
 */
#include "shell/win32/TfHelp.h"

#include "platform/win32/Utf16.h"
#include "shell/core/HelpText.h"

#include <string>

namespace tavelin {

namespace {

std::wstring helpText() {
    std::string text;
    for (std::string_view line : kHelpLines) {
        // The separator goes only between lines, so there is no trailing break, and an empty list
        // gives empty text. A multi-line edit control needs "\r\n" to break a line.
        if (!text.empty())
            text += "\r\n";
        text += line;
    }
    return win32::Utf16FromUtf8(text);
}

} // namespace

TfHelp::TfHelp() : ToolWindow(kHelpWindow, L"TfHelp") {
    SetWindowTextW(Control("mHelp"), helpText().c_str());
    HandleMessagesFromNow();
}

void TfHelp::bCloseClick() {
    Hide();
}

void TfHelp::ShowInFront() {
    Show();
    // The window is brought to the foreground and the top as well as shown, so a help window
    // already open behind others comes in front.
    SetForegroundWindow(Handle());
    BringWindowToTop(Handle());
}

LRESULT TfHelp::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && ControlNameOf(wParam) == "bClose")
            bCloseClick();
        return 0;
    case WM_ACTIVATE:
        KeepFocusAcrossActivations(wParam);
        return 0;
    // Returning 0 without the default handling keeps the window from being destroyed.
    case WM_CLOSE:
        bCloseClick();
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

} // namespace tavelin
