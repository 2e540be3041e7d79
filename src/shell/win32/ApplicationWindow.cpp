#include "shell/win32/ApplicationWindow.h"

#include "platform/win32/StopSignalEvent.h"
#include "platform/win32/Utf16.h"
#include "shell/win32/MessagePump.h"

namespace tavelin::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TApplication";

HWND applicationWindow = nullptr;

// Asks the application window to pass its activation on.
constexpr UINT kPassActivationOn = WM_APP;

// The program's window that a user would go back to: the topmost one that
// is shown and takes input.
HWND topmostProgramWindow(HWND application) {
    for (HWND window = GetTopWindow(nullptr); window != nullptr;
         window = GetWindow(window, GW_HWNDNEXT)) {
        if (GetWindow(window, GW_OWNER) == application && IsWindowVisible(window) &&
            IsWindowEnabled(window))
            return window;
    }
    return nullptr;
}

// The application window is never used itself. The system activates it when
// the active window of the program is hidden or a box closes; the activation
// goes on to the program's window, as from one window to another, once the
// change under way is over.
LRESULT CALLBACK applicationProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE)
        PostMessageW(window, kPassActivationOn, 0, 0);
    if (message == kPassActivationOn) {
        const HWND next = topmostProgramWindow(window);
        if (GetActiveWindow() == window && next != nullptr)
            SetActiveWindow(next);
        return 0;
    }
    // The taskbar button's Close does what the main window's close box does;
    // a WM_CLOSE of its own comes from End Task or taskkill, and must stop
    // a run rather than destroy the windows inside it.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        RequestTerminate();
        return 0;
    }
    if (message == WM_CLOSE) {
        NoteStopSignal();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

ATOM registerClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = applicationProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = ProgramIcon();
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass);
}

} // namespace

ApplicationWindow::ApplicationWindow(std::string_view title) {
    static const ATOM windowClass = registerClass();
    (void)windowClass;
    // A captioned window of no size in the middle of the screen: shown, so
    // that it has the taskbar button, yet nothing of it can be seen.
    m_window = CreateWindowExW(0, kClassName, Utf16FromUtf8(title).c_str(),
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                               GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                               0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowPos(m_window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    applicationWindow = m_window;
}

ApplicationWindow::~ApplicationWindow() {
    applicationWindow = nullptr;
    DestroyWindow(m_window);
}

HWND ApplicationWindowHandle() noexcept {
    return applicationWindow;
}

HICON ProgramIcon() {
    return LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
}

} // namespace tavelin::win32
