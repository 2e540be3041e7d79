#pragma once

#include "shell/core/ControlTable.h"

#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace tavelin::win32 {

// A fixed-size tool window with a caption bar and a close box only, owned by
// the application window, with the controls of its table in the classic
// look: the button face behind them, Tahoma 8 point. It is centred on the
// desktop the first time it is shown and afterwards keeps its place.
class ToolWindow {
public:
    ToolWindow(const WindowTable& table, const wchar_t* className);
    virtual ~ToolWindow();
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;

    HWND Handle() const noexcept { return m_window; }
    // The control of the table with this name.
    HWND Control(std::string_view name) const;

    void Show();
    void Hide();
    bool IsVisible() const;

protected:
    // Called by the derived window once it is complete: messages reach
    // HandleMessage from then on, the system's handling before.
    void HandleMessagesFromNow() noexcept { m_handling = true; }

    // The window's messages; Default for those it leaves to the system.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

    // The name of the control whose identifier a notification carries; empty
    // for any other identifier.
    std::string_view ControlNameOf(WPARAM commandWParam) const;

    // Sets a label's text and makes it exactly as wide as the text; a text
    // wider than the window is cut at the window's edge.
    void SetLabelText(HWND label, std::string_view text);

    // The control that gets the focus when the window is first activated.
    HWND FirstTabStop() const noexcept { return m_firstTabStop; }

private:
    struct PlacedControl {
        const ControlEntry* entry;
        HWND window;
        HFONT font;
    };

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT ColourOf(HDC deviceContext, HWND control);
    void CreateControls();
    const PlacedControl* Find(HWND control) const;

    const WindowTable& m_table;
    HWND m_window = nullptr;
    HFONT m_font = nullptr;
    std::vector<PlacedControl> m_controls;
    HWND m_firstTabStop = nullptr;
    bool m_placed = false;
    bool m_handling = false;
};

} // namespace tavelin::win32
