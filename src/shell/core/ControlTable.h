#pragma once

#include <span>
#include <string_view>

namespace tavelin {

enum class ControlKind { Label, Edit, Button, CheckBox, ProgressBar, Memo };

// One control of a window: what it is, what it shows at start and where it
// sits, in pixels of the client area at 96 pixels per inch.
struct ControlEntry {
    std::string_view name;
    ControlKind kind;
    std::string_view text;
    int left;
    int top;
    int width;
    int height;
    // Place in the tab order; -1 for a control the tab order leaves out.
    int tabOrder = -1;
    // False for a control in the tab order that tabbing passes over.
    bool tabStop = true;
    bool checked = false;
    // A label that paints no background of its own.
    bool transparent = false;
    // Its own font's character height in pixels; 0 for the window's font.
    int fontPixels = 0;
};

// A fixed-size tool window and its controls, in the order it declares them.
struct WindowTable {
    std::string_view name;
    std::string_view caption;
    int clientWidth;
    int clientHeight;
    std::span<const ControlEntry> controls;
};

// The font of both windows: Tahoma 8 point, 11 pixels high at 96 pixels per inch.
inline constexpr int kWindowFontPixels = 11;
// The help text's font: Tahoma 12 point.
inline constexpr int kHelpFontPixels = 16;

extern const WindowTable kMainWindow;
extern const WindowTable kHelpWindow;

// The control of that name; throws std::out_of_range when there is none.
const ControlEntry& ControlNamed(const WindowTable& window, std::string_view name);

} // namespace tavelin
