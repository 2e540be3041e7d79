#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavelin::test {

// Rectangles in pixels: a window's in screen coordinates, a control's in its
// window's client area.
struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int centreX() const { return left + width / 2; }
    int centreY() const { return top + height / 2; }
    friend bool operator==(const Box&, const Box&) = default;
};

struct ControlView {
    int id = 0;
    std::string className;
    Box box;
    bool visible = false;
    bool enabled = false;
    bool focused = false;
    bool checked = false;
    unsigned long style = 0;
    std::string text;
};

// A top-level window as window-probe sees it (see window-probe.cpp).
struct WindowView {
    int count = 0;
    int visibleCount = 0;
    unsigned long style = 0;
    unsigned long exStyle = 0;
    Box outer;
    int clientX = 0;
    int clientY = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    bool active = false;
    bool foreground = false;
    bool enabled = false;
    int zIndex = -1;
    Box desktop;
    std::vector<ControlView> controls;

    // The control with this text, or the n-th (from 0) of its class.
    const ControlView& WithText(const std::string& text) const;
    const ControlView& NthOfClass(const std::string& className, int n) const;
    // The control that has the keyboard focus; null when none has.
    const ControlView* Focused() const;
};

// The top-level window with exactly this caption that a user sees; nothing
// when there is none.
std::optional<WindowView> ViewWindow(const std::string& caption);
// Waits up to a minute for a visible window with the caption; throws when
// none comes.
WindowView WaitForWindow(const std::string& caption);
// True once no visible window has the caption, waiting up to a minute.
bool WaitUntilGone(const std::string& caption);

// What the screen shows of each label of the window against its text drawn
// afresh in Tahoma of that character height (8 point at 96 pixels per inch
// by default): one entry a label, its identifier, its text's width in that
// font and whether the pixels are the same.
struct LabelPixels {
    int id = 0;
    int textWidth = 0;
    bool same = false;
    std::string difference;
};
std::vector<LabelPixels> CompareLabels(const std::string& caption, int fontPixels = 11);

// Puts the window on top of the others, as Windows does with a window a
// user clicks; Wine without a window manager only activates it.
void Raise(const std::string& caption);

// Posts a click to the window's button, as the input queue would deliver it.
void PostClick(const std::string& caption, const std::string& buttonText);

} // namespace tavelin::test
