#pragma once

#include "shell/core/ControlTable.h"

#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace tavelin::win32 {

// A fixed-size tool window with a caption bar and a close box only, owned by
// the application window, with the controls of its table in the classic
// look: the button face behind them, Tahoma 8 point. Its places and sizes
// are the table's, scaled from 96 pixels per inch to the screen's, and its
// fonts keep their point sizes.
// It is centred on the desktop the first time it is shown and afterwards
// keeps its place.
class ToolWindow {
public:
    ToolWindow(const WindowTable& table, const wchar_t* className);
    virtual ~ToolWindow();
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;

    HWND Handle() const noexcept { return m_window; }
    // The control of the table with this name.
    HWND Control(std::string_view name) const;

    // The text of the named label, edit or button; a label's as it was set.
    std::string TextOf(std::string_view control) const;
    // Sets it; a label is made exactly as wide as its text (SetLabelText).
    void SetTextOf(std::string_view control, std::string_view text);
    bool IsChecked(std::string_view control) const;
    void Enable(std::string_view control, bool enabled);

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

    // Called with each WM_ACTIVATE: without the dialog manager the window
    // keeps its own focus, the first tab stop at the first activation,
    // afterwards the control that had it when the window was last left.
    void KeepFocusAcrossActivations(WPARAM activateWParam);

private:
    struct PlacedControl {
        const ControlEntry* entry;
        HWND window;
        HFONT font;
        // A label's text as it was set, whatever the system makes of it.
        std::string labelText;
    };

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT ColourOf(HDC deviceContext, HWND control);
    void CreateControls();
    const PlacedControl* Find(HWND control) const;
    PlacedControl* Find(HWND control);

    const WindowTable& m_table;
    HWND m_window = nullptr;
    HFONT m_font = nullptr;
    std::vector<PlacedControl> m_controls;
    HWND m_firstTabStop = nullptr;
    HWND m_focus = nullptr;
    bool m_placed = false;
    bool m_handling = false;
};

} // namespace tavelin::win32
