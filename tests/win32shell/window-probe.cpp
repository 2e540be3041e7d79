// What the tests of Tavelin.exe cannot see from the X display: the windows
// of another process as Windows sees them. A console program the host tests
// start under Wine; it prints plain lines, texts last on their line.
//
//   window-probe show <caption>
//     windows <count> <visible count>
//     window <style> <exstyle> <outer l t w h> <client origin x y> <client w h>
//            <active> <foreground> <enabled> <z-index>
//     desktop <l t w h>
//     control <id> <class> <l t w h in the client> <visible> <enabled> <focus>
//             <checked> <style> <text>        (one a child, in the system's order)
//   window-probe labels <caption> [<font height>]
//     label <id> <width of its text in Tahoma> same|differs <x y>
//     (one a label): what the screen shows of the label against its text
//     drawn afresh on the button face in Tahoma of that character height in
//     pixels (11, 8 point at 96 pixels per inch, if none is given), where no
//     control above it covers it and the window's edge does not cut it off
//   window-probe raise <caption>
//     puts the window on top of the others, as Windows does with a window
//     clicked (Wine without a window manager activates it but leaves it
//     where it was)
//   window-probe post-click <caption> <button text>
//     posts a press and a release of the left button to the button
//   window-probe post-click-at <caption> <awaited caption> <button text>
//     prints "ready" once it has found the window with the caption, waits
//     until it reads the awaited caption, posts the click to its button and
//     prints "queued" when the caption
//     still read the same after the post, else "late"
//   window-probe end-session query|end
//     sends the main window WM_QUERYENDSESSION, and prints "allowed" or
//     "blocked" after its answer, or WM_ENDSESSION for a session that ends
//
// Texts are printed with "\\", "\r" and "\n" for a backslash, CR and LF, so
// that each stays on its line.
// Exits 1 when no window has the caption (after waiting, for post-click-at).
#include "platform/win32/Utf16.h"

#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

namespace {

using tavelin::win32::Utf16FromUtf8;
using tavelin::win32::Utf8FromUtf16;

std::string printable(const std::wstring& text) {
    std::string escaped;
    for (const char byte : Utf8FromUtf16(text)) {
        if (byte == '\\')
            escaped += "\\\\";
        else if (byte == '\r')
            escaped += "\\r";
        else if (byte == '\n')
            escaped += "\\n";
        else
            escaped += byte;
    }
    return escaped;
}

std::wstring textOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A control's own text: an edit keeps it to itself, so it is asked, with a
// time limit in case its program is busy and answers no message.
std::wstring controlTextOf(HWND control) {
    wchar_t text[4096] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 2000, &length))
        return textOf(control);
    return std::wstring(text, length);
}

// The check state of a button or check box; 0 when the program does not answer.
bool isChecked(HWND control) {
    DWORD_PTR state = 0;
    SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
    return state == BST_CHECKED;
}

std::wstring classOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// Top-level windows from the top of the z-order down.
std::vector<HWND> topLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> windowsWithCaption(const std::wstring& caption) {
    std::vector<HWND> found;
    for (HWND window : topLevelWindows()) {
        if (textOf(window) == caption)
            found.push_back(window);
    }
    return found;
}

// The window that a user would see: the first visible one, else the first.
HWND chosenWindow(const std::vector<HWND>& windows) {
    for (HWND window : windows) {
        if (IsWindowVisible(window))
            return window;
    }
    return windows.empty() ? nullptr : windows.front();
}

int zIndexOf(HWND wanted) {
    int index = 0;
    for (HWND window : topLevelWindows()) {
        if (window == wanted)
            return index;
        index += IsWindowVisible(window) ? 1 : 0;
    }
    return -1;
}

int show(const std::wstring& caption) {
    const std::vector<HWND> windows = windowsWithCaption(caption);
    int visible = 0;
    for (HWND window : windows)
        visible += IsWindowVisible(window) ? 1 : 0;
    std::printf("windows %zu %d\n", windows.size(), visible);
    const HWND window = chosenWindow(windows);
    if (window == nullptr)
        return 1;

    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
    RECT outer{};
    GetWindowRect(window, &outer);
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("window %lx %lx %ld %ld %ld %ld %ld %ld %ld %ld %d %d %d %d\n",
                static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE)), outer.left,
                outer.top, outer.right - outer.left, outer.bottom - outer.top, origin.x, origin.y,
                client.right, client.bottom, thread.hwndActive == window ? 1 : 0,
                GetForegroundWindow() == window ? 1 : 0, IsWindowEnabled(window) ? 1 : 0,
                zIndexOf(window));
    std::printf("desktop %d %d %d %d\n", GetSystemMetrics(SM_XVIRTUALSCREEN),
                GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
                GetSystemMetrics(SM_CYVIRTUALSCREEN));
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        std::printf("control %d %s %ld %ld %ld %ld %d %d %d %d %lx %s\n", GetDlgCtrlID(child),
                    Utf8FromUtf16(classOf(child)).c_str(), rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, IsWindowVisible(child) ? 1 : 0,
                    IsWindowEnabled(child) ? 1 : 0, thread.hwndFocus == child ? 1 : 0,
                    isChecked(child) ? 1 : 0,
                    static_cast<unsigned long>(GetWindowLongW(child, GWL_STYLE)),
                    printable(controlTextOf(child)).c_str());
    }
    return 0;
}

// A bitmap of 32 bits a pixel that a device context draws into.
class PixelBitmap {
public:
    PixelBitmap(int width, int height) : m_width(width), m_context(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(m_context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_pixels = static_cast<const DWORD*>(bits);
        m_previous = SelectObject(m_context, m_bitmap);
    }
    ~PixelBitmap() {
        SelectObject(m_context, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_context);
    }
    PixelBitmap(const PixelBitmap&) = delete;
    PixelBitmap& operator=(const PixelBitmap&) = delete;

    HDC context() const { return m_context; }
    DWORD at(int x, int y) const {
        return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                        static_cast<std::size_t>(x)] &
               0xFFFFFF;
    }

private:
    int m_width;
    HDC m_context;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    const DWORD* m_pixels = nullptr;
};

struct Font {
    explicit Font(int pixelHeight)
        : handle(CreateFontW(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, L"Tahoma")) {}
    ~Font() { DeleteObject(handle); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    HFONT handle;
};

int labels(const std::wstring& caption, int fontPixels) {
    const HWND window = chosenWindow(windowsWithCaption(caption));
    if (window == nullptr)
        return 1;
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const Font font(fontPixels);
    const HDC screen = GetDC(nullptr);
    std::vector<RECT> above;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        if (classOf(child) == L"Static" && IsWindowVisible(child)) {
            const std::wstring text = textOf(child);
            const int width = rect.right - rect.left;
            const int height = rect.bottom - rect.top;
            PixelBitmap shown(width, height);
            BitBlt(shown.context(), 0, 0, width, height, screen, origin.x + rect.left,
                   origin.y + rect.top, SRCCOPY);
            PixelBitmap expected(width, height);
            RECT area{0, 0, width, height};
            FillRect(expected.context(), &area, GetSysColorBrush(COLOR_BTNFACE));
            SelectObject(expected.context(), font.handle);
            SetBkMode(expected.context(), TRANSPARENT);
            SetTextColor(expected.context(), GetSysColor(COLOR_WINDOWTEXT));
            DrawTextW(expected.context(), text.c_str(), static_cast<int>(text.size()), &area,
                      DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX);
            SIZE extent{};
            GetTextExtentPoint32W(expected.context(), text.c_str(), static_cast<int>(text.size()),
                                  &extent);
            int differentX = -1;
            int differentY = -1;
            for (int y = 0; y < height && differentX < 0; ++y) {
                for (int x = 0; x < width && differentX < 0; ++x) {
                    const POINT point{rect.left + x, rect.top + y};
                    bool hidden = !PtInRect(&client, point);
                    for (const RECT& cover : above)
                        hidden = hidden || PtInRect(&cover, point);
                    if (!hidden && shown.at(x, y) != expected.at(x, y)) {
                        differentX = x;
                        differentY = y;
                    }
                }
            }
            if (differentX < 0)
                std::printf("label %d %ld same\n", GetDlgCtrlID(child), extent.cx);
            else
                std::printf("label %d %ld differs %d %d\n", GetDlgCtrlID(child), extent.cx,
                            differentX, differentY);
        }
        above.push_back(rect);
    }
    ReleaseDC(nullptr, screen);
    return 0;
}

HWND buttonWithText(HWND window, const std::wstring& text) {
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (classOf(child) == L"Button" && textOf(child) == text)
            return child;
    }
    return nullptr;
}

bool postClick(HWND window, const std::wstring& buttonText) {
    const HWND button = window != nullptr ? buttonWithText(window, buttonText) : nullptr;
    if (button == nullptr)
        return false;
    RECT rect{};
    GetClientRect(button, &rect);
    const LPARAM centre = MAKELPARAM(rect.right / 2, rect.bottom / 2);
    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    PostMessageW(button, WM_LBUTTONUP, 0, centre);
    return true;
}

// The caption may stand for a few milliseconds only: the window is found
// once and its caption read again and again without a pause.
int postClickAt(const std::wstring& caption, const std::wstring& awaited,
                const std::wstring& buttonText) {
    const HWND window = chosenWindow(windowsWithCaption(caption));
    if (window == nullptr)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    const ULONGLONG end = GetTickCount64() + 60000;
    while (textOf(window) != awaited) {
        if (GetTickCount64() > end || !IsWindow(window))
            return 1;
    }
    if (!postClick(window, buttonText))
        return 1;
    std::printf("%s\n", textOf(window) == awaited ? "queued" : "late");
    return 0;
}

// Sends the main window what the system sends at a logoff: the query, whose
// answer is printed, or the end itself.
int endSession(const std::wstring& step) {
    const HWND window = FindWindowW(L"TfMain", nullptr);
    if (window == nullptr || (step != L"query" && step != L"end"))
        return 1;
    DWORD_PTR answer = 0;
    const bool query = step == L"query";
    if (!SendMessageTimeoutW(window, query ? WM_QUERYENDSESSION : WM_ENDSESSION, query ? 0 : TRUE,
                             ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &answer))
        return 1;
    if (query)
        std::printf("%s\n", answer ? "allowed" : "blocked");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::vector<std::wstring> arguments(argv + 1, argv + argc);
    int result = 2;
    if (arguments.size() == 2 && arguments[0] == L"show") {
        result = show(arguments[1]);
    } else if ((arguments.size() == 2 || arguments.size() == 3) && arguments[0] == L"labels") {
        result = labels(arguments[1], arguments.size() == 3 ? std::stoi(arguments[2]) : 11);
    } else if (arguments.size() == 2 && arguments[0] == L"raise") {
        const HWND window = chosenWindow(windowsWithCaption(arguments[1]));
        result = window != nullptr && SetWindowPos(window, HWND_TOP, 0, 0, 0, 0,
                                                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)
                     ? 0
                     : 1;
    } else if (arguments.size() == 3 && arguments[0] == L"post-click") {
        result = postClick(chosenWindow(windowsWithCaption(arguments[1])), arguments[2]) ? 0 : 1;
    } else if (arguments.size() == 4 && arguments[0] == L"post-click-at") {
        result = postClickAt(arguments[1], arguments[2], arguments[3]);
    } else if (arguments.size() == 2 && arguments[0] == L"end-session") {
        result = endSession(arguments[1]);
    } else {
        std::fprintf(stderr, "usage: window-probe "
                             "show|labels|raise|post-click|post-click-at|end-session ...\n");
    }
    std::fflush(stdout);
    return result;
}
