#include "shell/win32/TfMain.h"

#include "platform/win32/Utf16.h"
#include "shell/win32/ErrorBoxes.h"
#include "shell/win32/MessagePump.h"

#include <commctrl.h>
#include <utility>

namespace tavelin::win32 {

namespace {

std::string_view controlName(RunControlId control) {
    switch (control) {
    case RunControlId::bViewLog:
        return "bViewLog";
    case RunControlId::bHelp:
        return "bHelp";
    case RunControlId::bGo:
        return "bGo";
    case RunControlId::cDoCompress:
        return "cDoCompress";
    case RunControlId::cDoDecompress:
        return "cDoDecompress";
    case RunControlId::cDoDefrag:
        return "cDoDefrag";
    case RunControlId::ePath:
        return "ePath";
    case RunControlId::eDays:
        return "eDays";
    }
    return {};
}

std::string windowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length));
    return Utf8FromUtf16(text);
}

} // namespace

TfMain::TfMain(CommandLine commandLine, std::string logFolder)
    : ToolWindow(kMainWindow, L"TfMain"), m_caption(kMainWindow.caption),
      m_status(ControlNamed(kMainWindow, "lStatus").text),
      m_percent(ControlNamed(kMainWindow, "lPercentCompressed").text),
      m_core(*this, std::move(commandLine), std::move(logFolder)) {
    HandleMessagesFromNow();
    m_core.FormCreate();
}

TfMain::~TfMain() {
    m_core.FormDestroy();
}

LRESULT TfMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            const std::string_view name = ControlNameOf(wParam);
            if (name == "bGo")
                m_core.bGoClick();
            else if (name == "bHelp")
                m_core.bHelpClick();
            else if (name == "bViewLog")
                m_core.bViewLogClick();
        }
        return 0;
    case WM_ACTIVATE:
        OnActivate(wParam);
        return 0;
    case WM_CLOSE:
        m_core.CloseBoxClicked();
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

void TfMain::OnActivate(WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        m_focus = GetFocus();
        return;
    }
    // Without the dialog manager the window keeps its own focus: the first
    // tab stop at the first activation, afterwards the control left last.
    SetFocus(m_focus != nullptr && IsChild(Handle(), m_focus) ? m_focus : FirstTabStop());
    m_core.FormActivate();
}

std::string TfMain::Caption() const {
    return m_caption;
}

void TfMain::SetCaption(std::string_view text) {
    m_caption = text;
    SetWindowTextW(Handle(), Utf16FromUtf8(text).c_str());
}

std::string TfMain::StatusText() const {
    return m_status;
}

void TfMain::SetStatusText(std::string_view text) {
    m_status = text;
    SetLabelText(Control("lStatus"), text);
}

std::string TfMain::PercentText() const {
    return m_percent;
}

void TfMain::SetPercentText(std::string_view text) {
    m_percent = text;
    SetLabelText(Control("lPercentCompressed"), text);
}

int TfMain::Progress() const {
    return static_cast<int>(SendMessageW(Control("pProgress"), PBM_GETPOS, 0, 0));
}

void TfMain::SetProgress(int position) {
    SendMessageW(Control("pProgress"), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

std::string TfMain::GoCaption() const {
    return TextOf("bGo");
}

void TfMain::SetGoCaption(std::string_view text) {
    SetWindowTextW(Control("bGo"), Utf16FromUtf8(text).c_str());
}

void TfMain::SetControlEnabled(RunControlId control, bool enabled) {
    EnableWindow(Control(controlName(control)), enabled ? TRUE : FALSE);
}

std::string TfMain::TextOf(std::string_view control) const {
    return windowText(Control(control));
}

bool TfMain::IsChecked(std::string_view control) const {
    return SendMessageW(Control(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string TfMain::PathText() const {
    return TextOf("ePath");
}

std::string TfMain::DaysText() const {
    return TextOf("eDays");
}

bool TfMain::DoCompress() const {
    return IsChecked("cDoCompress");
}

bool TfMain::DoDecompress() const {
    return IsChecked("cDoDecompress");
}

bool TfMain::DoDefrag() const {
    return IsChecked("cDoDefrag");
}

void TfMain::ShowErrorBox(std::string_view message, std::string_view caption) {
    win32::ShowErrorBox(message, caption);
}

void TfMain::PumpMessages() {
    win32::PumpMessages();
}

void TfMain::Terminate() {
    RequestTerminate();
}

} // namespace tavelin::win32
