/*
 * Builds a fixed-size top-level window and its child controls from a WindowTable, scaling every
 * place and size from 96 dpi and creating fonts by point size. The window procedure finds its
 * ToolWindow through GWLP_USERDATA, which is set at WM_NCCREATE from the creation parameter. Until
 * the derived class calls HandleMessagesFromNow, every message goes to Default; after that,
 * HandleMessage runs inside RunEventHandler. Each control's identifier is its table index plus
 * 100, which is how ControlNameOf maps a notification back to a name. Registration with the
 * message pump gives the window the dialog keyboard rules.
 */
#include "shell/win32/ToolWindow.h"

#include "platform/win32/Utf16.h"
#include "shell/core/EventHandler.h"
#include "shell/core/Placement.h"
#include "shell/win32/ApplicationWindow.h"
#include "shell/win32/MessagePump.h"
#include "shell/win32/ScreenScale.h"

#include <algorithm>
#include <commctrl.h>
#include <stdexcept>
#include <utility>

namespace tavelin::win32 {

namespace {

// There is no sizing frame and no minimize or maximize box, so the window keeps the size computed
// from its table. The same styles are given to AdjustWindowRectEx so the outer size fits the
// client area.
constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kWindowExStyle = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;
// Identifiers 1 and 2 are the dialog manager's OK and Cancel, which Enter
// and Esc send; no control may answer to them.
constexpr int kFirstControlId = 100;

// The font of that character height at 96 pixels per inch, in its point size
// on the screen.
HFONT tahoma(int pixelHeightAt96) {
    // A negative height asks for the character height rather than the cell height. Each call
    // creates a new font, which the caller must delete.
    return CreateFontW(-FontHeightFrom96(pixelHeightAt96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
}

// The result is not checked. Registering a class name a second time fails and leaves the first
// registration in place, with the same procedure.
void registerClass(const wchar_t* className, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = ProgramIcon();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
}

struct Creation {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

Creation creationOf(const ControlEntry& entry) {
    // A control gets WS_TABSTOP only when it has a tab order of zero or more and its tabStop flag
    // is set.
    const DWORD tabStop = entry.tabOrder >= 0 && entry.tabStop ? WS_TABSTOP : 0;
    switch (entry.kind) {
    case ControlKind::Label:
        return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
    case ControlKind::Edit:
        return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | tabStop, WS_EX_CLIENTEDGE};
    case ControlKind::Button:
        return {L"BUTTON", BS_PUSHBUTTON | tabStop, 0};
    case ControlKind::CheckBox:
        return {L"BUTTON", BS_AUTOCHECKBOX | tabStop, 0};
    case ControlKind::ProgressBar:
        // This class exists only after InitCommonControlsEx, which the constructor calls before
        // creating any control.
        return {PROGRESS_CLASSW, 0, 0};
    case ControlKind::Memo:
        return {L"EDIT",
                ES_LEFT | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | tabStop,
                WS_EX_CLIENTEDGE};
    }
    // Any kind not handled above becomes a blank static control.
    return {L"STATIC", 0, 0};
}

// Tab stops in their order come first: the dialog rules follow the order
// of the child windows.
std::vector<const ControlEntry*> creationOrder(const WindowTable& table) {
    std::vector<const ControlEntry*> order;
    for (const ControlEntry& entry : table.controls)
        order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(), [](const ControlEntry* a, const ControlEntry* b) {
        // A negative tab order sorts after every other. The stable sort keeps table order among
        // equal values: tab orders 2, -1, 0 give 0, 2, -1.
        const int aOrder = a->tabOrder < 0 ? INT32_MAX : a->tabOrder;
        const int bOrder = b->tabOrder < 0 ? INT32_MAX : b->tabOrder;
        return aOrder < bOrder;
    });
    return order;
}

// The control's own font is selected to measure the text, and the previous object is put back
// before the device context is released.
int textWidth(HWND control, HFONT font, const std::wstring& text) {
    const HDC deviceContext = GetDC(control);
    const HGDIOBJ previous = SelectObject(deviceContext, font);
    SIZE size{};
    GetTextExtentPoint32W(deviceContext, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(deviceContext, previous);
    ReleaseDC(control, deviceContext);
    return size.cx;
}

} // namespace

ToolWindow::ToolWindow(const WindowTable& table, const wchar_t* className)
    : m_table(table), m_font(tahoma(kWindowFontPixels)) {
    // The static initializer runs only once per process, and it runs before the first control is
    // created.
    static const bool commonControls = [] {
        INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
        return InitCommonControlsEx(&classes) != FALSE;
    }();
    (void)commonControls;
    registerClass(className, WindowProcedure);
    // The client size is scaled first and then grown by the frame: 300 by 200 at 120 dpi gives a
    // 375 by 250 client area.
    RECT outer{0, 0, ScaledFrom96(table.clientWidth), ScaledFrom96(table.clientHeight)};
    AdjustWindowRectEx(&outer, kWindowStyle, FALSE, kWindowExStyle);
    // Passing this as the creation parameter lets WindowProcedure store the object at WM_NCCREATE,
    // so m_window is set even before CreateWindowExW returns.
    m_window =
        CreateWindowExW(kWindowExStyle, className, Utf16FromUtf8(table.caption).c_str(),
                        kWindowStyle, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                        ApplicationWindowHandle(), nullptr, GetModuleHandleW(nullptr), this);
    // If creation fails, construction ends with an exception.
    if (m_window == nullptr)
        throw std::runtime_error("The window cannot be created");
    CreateControls();
    AddDialogWindow(m_window);
}

ToolWindow::~ToolWindow() {
    // The user data is cleared before DestroyWindow. Messages sent during destruction then go to
    // DefWindowProc rather than to an object whose derived part is already gone.
    RemoveDialogWindow(m_window);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
    // Controls that share the window font are skipped, so that font is deleted exactly once at the
    // end, after the window and its children are gone.
    for (const PlacedControl& control : m_controls) {
        if (control.font != m_font)
            DeleteObject(control.font);
    }
    DeleteObject(m_font);
}

void ToolWindow::CreateControls() {
    for (const ControlEntry* entry : creationOrder(m_table)) {
        const Creation creation = creationOf(*entry);
        // The identifier comes from the control's index in the table, not its place in creation
        // order, so ControlNameOf can index the table directly.
        const auto id = static_cast<int>(entry - m_table.controls.data()) + kFirstControlId;
        const HWND control = CreateWindowExW(
            creation.exStyle, creation.className, Utf16FromUtf8(entry->text).c_str(),
            WS_CHILD | WS_VISIBLE | creation.style, ScaledFrom96(entry->left),
            ScaledFrom96(entry->top), ScaledFrom96(entry->width), ScaledFrom96(entry->height),
            m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
            nullptr);
        // A fontPixels of 0 means the window's shared font.
        const HFONT font = entry->fontPixels != 0 ? tahoma(entry->fontPixels) : m_font;
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        m_controls.push_back({entry, control, font, {}});
        switch (entry->kind) {
        case ControlKind::Label:
            SetLabelText(control, entry->text);
            break;
        case ControlKind::Edit:
            // Any text of any length can be typed; the run checks it.
            SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
            break;
        case ControlKind::CheckBox:
            SendMessageW(control, BM_SETCHECK, entry->checked ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case ControlKind::ProgressBar:
            // The progress position is kept in the range 0 to 100.
            SendMessageW(control, PBM_SETRANGE32, 0, 100);
            break;
        case ControlKind::Button:
        case ControlKind::Memo:
            break;
        }
        // Because tab stops are created first in their order, the first one met here is the one
        // with the lowest tab order.
        if (m_firstTabStop == nullptr && (creation.style & WS_TABSTOP))
            m_firstTabStop = control;
    }
}

// The controls are searched by name, and an unknown name throws std::out_of_range.
HWND ToolWindow::Control(std::string_view name) const {
    for (const auto& control : m_controls) {
        if (control.entry->name == name)
            return control.window;
    }
    throw std::out_of_range("No control " + std::string(name));
}

const ToolWindow::PlacedControl* ToolWindow::Find(HWND window) const {
    for (const auto& control : m_controls) {
        if (control.window == window)
            return &control;
    }
    return nullptr;
}

ToolWindow::PlacedControl* ToolWindow::Find(HWND window) {
    // The non-const overload reuses the const search.
    return const_cast<PlacedControl*>(std::as_const(*this).Find(window));
}

std::string ToolWindow::TextOf(std::string_view name) const {
    const HWND window = Control(name);
    // Find cannot be null here, since the window came from Control. A label returns the text it
    // was given, not what the control shows.
    if (const PlacedControl* control = Find(window); control->entry->kind == ControlKind::Label)
        return control->labelText;
    // The buffer has room for the terminating null, and it is cut to the length actually copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length));
    return Utf8FromUtf16(text);
}

void ToolWindow::SetTextOf(std::string_view name, std::string_view text) {
    const HWND window = Control(name);
    if (Find(window)->entry->kind == ControlKind::Label)
        SetLabelText(window, text);
    else
        SetWindowTextW(window, Utf16FromUtf8(text).c_str());
}

bool ToolWindow::IsChecked(std::string_view name) const {
    return SendMessageW(Control(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void ToolWindow::Enable(std::string_view name, bool enabled) {
    EnableWindow(Control(name), enabled ? TRUE : FALSE);
}

void ToolWindow::KeepFocusAcrossActivations(WPARAM activateWParam) {
    // When the window is left, the focused control is remembered. On activation it is restored if
    // it is still a child of this window, otherwise the first tab stop gets the focus.
    if (LOWORD(activateWParam) == WA_INACTIVE)
        m_focus = GetFocus();
    else
        SetFocus(m_focus != nullptr && IsChild(m_window, m_focus) ? m_focus : m_firstTabStop);
}

std::string_view ToolWindow::ControlNameOf(WPARAM commandWParam) const {
    // Identifiers outside 100 to 100 plus the control count give an empty name: IDOK, which is 1,
    // gives index -99.
    const int index = static_cast<int>(LOWORD(commandWParam)) - kFirstControlId;
    if (index < 0 || static_cast<std::size_t>(index) >= m_table.controls.size())
        return {};
    return m_table.controls[static_cast<std::size_t>(index)].name;
}

void ToolWindow::Show() {
    // Only the first show centres the window on the virtual screen spanning every monitor. Later
    // shows keep wherever it is.
    if (!m_placed) {
        RECT outer{};
        GetWindowRect(m_window, &outer);
        const ScreenPoint place = CentredOnDesktop(
            {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
             GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)},
            outer.right - outer.left, outer.bottom - outer.top);
        SetWindowPos(m_window, nullptr, place.x, place.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_placed = true;
    }
    ShowWindow(m_window, SW_SHOW);
}

void ToolWindow::Hide() {
    ShowWindow(m_window, SW_HIDE);
}

bool ToolWindow::IsVisible() const {
    return IsWindowVisible(m_window) != FALSE;
}

void ToolWindow::SetLabelText(HWND label, std::string_view text) {
    // The label must be one of this window's controls, because Find's result is used without a
    // check.
    PlacedControl* control = Find(label);
    control->labelText = text;
    const std::wstring wide = Utf16FromUtf8(text);
    RECT area{};
    // The old rectangle is taken in the window's client coordinates before the label is resized,
    // so it can be repainted.
    GetWindowRect(label, &area);
    MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&area), 2);
    // The new size first: a static control paints a new text at once, in
    // the size it has then, and would leave the part it had no room for blank.
    SetWindowPos(label, nullptr, 0, 0, textWidth(label, control->font, wide),
                 ScaledFrom96(control->entry->height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextW(label, wide.c_str());
    // A label without a background of its own leaves its old text behind
    // unless the window repaints what lies under the old and the new text,
    // and the label after it.
    if (control->entry->transparent) {
        RECT after{};
        GetWindowRect(label, &after);
        MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&after), 2);
        // The union covers both the old and the new text, whichever is wider.
        UnionRect(&area, &area, &after);
        RedrawWindow(m_window, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

// Answers WM_CTLCOLORSTATIC. A transparent entry paints no background, so the window's own
// background shows through. A static control not in the table gets the button face colour.
LRESULT ToolWindow::ColourOf(HDC deviceContext, HWND window) {
    const PlacedControl* control = Find(window);
    if (control && control->entry->transparent) {
        SetBkMode(deviceContext, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
    // A read-only memo keeps the window colour, as an edit does.
    const int colour =
        control && control->entry->kind == ControlKind::Memo ? COLOR_WINDOW : COLOR_BTNFACE;
    SetBkColor(deviceContext, GetSysColor(colour));
    SetTextColor(deviceContext, GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(colour));
}

// WM_CTLCOLORSTATIC is answered here, so the colours apply even before HandleMessagesFromNow and
// in any window that passes the message on.
LRESULT ToolWindow::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CTLCOLORSTATIC)
        return ColourOf(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    return DefWindowProcW(m_window, message, wParam, lParam);
}

LRESULT CALLBACK ToolWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    // WM_NCCREATE carries the creation parameter, and from then on every message finds the object
    // through the user data.
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<ToolWindow*>(creation->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<ToolWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // This covers messages that arrive before WM_NCCREATE and after the destructor has cleared the
    // user data.
    if (self == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    if (!self->m_handling)
        return self->Default(message, wParam, lParam);
    LRESULT result = 0;
    // The result starts at 0 and stays 0 unless the handler's assignment runs.
    RunEventHandler([&] { result = self->HandleMessage(message, wParam, lParam); });
    return result;
}

} // namespace tavelin::win32
