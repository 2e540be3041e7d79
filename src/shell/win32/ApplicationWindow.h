#pragma once

#include <string_view>
#include <windows.h>

namespace tavelin::win32 {

// The application's own top-level window: never seen (it has no size), it
// owns both windows and the error boxes and carries the program's single
// taskbar button with the title and the icon, whatever the main window's
// caption says.
class ApplicationWindow {
public:
    explicit ApplicationWindow(std::string_view title);
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    HWND Handle() const noexcept { return m_window; }

private:
    HWND m_window = nullptr;
};

// The application window while it exists, null before and after.
HWND ApplicationWindowHandle() noexcept;

// The program's icon from its resources.
HICON ProgramIcon();

} // namespace tavelin::win32
