#include "shell/win32/TfMain.h"

#include "platform/win32/StopSignalEvent.h"
#include "platform/win32/Utf16.h"
#include "run/RunContext.h"
#include "shell/win32/ErrorBoxes.h"
#include "shell/win32/MessagePump.h"

#include <commctrl.h>
#include <utility>

namespace tavelin {

TfMain::TfMain(CommandLine commandLine, std::string logFolder)
    : ToolWindow(kMainWindow, L"TfMain"), MainWindow(std::move(commandLine), std::move(logFolder)) {
    HandleMessagesFromNow();
    Core().FormCreate();
}

TfMain::~TfMain() {
    Core().FormDestroy();
}

LRESULT TfMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            const std::string_view name = ControlNameOf(wParam);
            if (name == "bGo")
                Core().bGoClick();
            else if (name == "bHelp")
                Core().bHelpClick();
            else if (name == "bViewLog")
                Core().bViewLogClick();
        }
        return 0;
    case WM_ACTIVATE:
        KeepFocusAcrossActivations(wParam);
        if (LOWORD(wParam) != WA_INACTIVE)
            Core().FormActivate();
        return 0;
    case WM_SYSCOMMAND:
        // The close box, Alt+F4 and the window menu's Close.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            Core().CloseBoxClicked();
            return 0;
        }
        return Default(message, wParam, lParam);
    case WM_CLOSE:
        // Not from the close box (above): End Task or taskkill asks the
        // program to end, as a stop signal does.
        win32::NoteStopSignal();
        return 0;
    case WM_QUERYENDSESSION:
        return EndSessionQueried();
    case WM_ENDSESSION:
        // The session ends whatever the answer: a run stops at once, and
        // what the system's end cuts short the next start repairs.
        if (wParam)
            win32::NoteStopSignal();
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

// While a run is going, the session is kept from ending until the run has
// put back the file it is changing and saved its log: the run is stopped at
// once and the program then ends by itself, which lets the waiting logoff or
// shutdown go on. Ending the session at once would end the program inside the
// run, where nothing more can be done; the session's end is blocked in the
// documented way, with a reason shown to the user, and a forced end still
// finds every cleared read-only attribute recorded for the next start.
LRESULT TfMain::EndSessionQueried() {
    if (ActiveRun() == nullptr)
        return TRUE;
    win32::NoteStopSignal();
    ShutdownBlockReasonCreate(Handle(), L"Tavelin is stopping its run and saving its log.");
    return FALSE;
}

void TfMain::ShowCaption(std::string_view text) {
    SetWindowTextW(Handle(), win32::Utf16FromUtf8(text).c_str());
}

std::string TfMain::ControlText(std::string_view control) const {
    return TextOf(control);
}

void TfMain::SetControlText(std::string_view control, std::string_view text) {
    SetTextOf(control, text);
}

bool TfMain::IsControlChecked(std::string_view control) const {
    return IsChecked(control);
}

void TfMain::EnableControl(std::string_view control, bool enabled) {
    Enable(control, enabled);
}

int TfMain::Progress() const {
    return static_cast<int>(SendMessageW(Control("pProgress"), PBM_GETPOS, 0, 0));
}

void TfMain::SetProgress(int position) {
    SendMessageW(Control("pProgress"), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void TfMain::ShowErrorBox(std::string_view message, std::string_view caption) {
    win32::ShowErrorBox(message, caption);
}

void TfMain::PumpMessages() {
    win32::PumpMessages();
}

void TfMain::Terminate() {
    win32::RequestTerminate();
}

} // namespace tavelin
