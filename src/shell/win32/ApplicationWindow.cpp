#include "shell/win32/ApplicationWindow.h"

#include "platform/win32/Utf16.h"

namespace tavelin::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TApplication";

HWND applicationWindow = nullptr;

ATOM registerClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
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
