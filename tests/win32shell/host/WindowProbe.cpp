/*
 * Runs the window-probe tool through RunWineTool and turns its text output into WindowView,
 * ControlView and LabelPixels values. parse reads one record per line, keyed by the line's first
 * word. The waiting helpers call ViewWindow again and again through WaitUntil for up to 60 s.
 * Raise and PostClick learn whether they worked only from the tool's exit code.
 */
#include "WindowProbe.h"

#include "WineTools.h"

#include <sstream>
#include <stdexcept>

namespace tavelin::test {

namespace {

// Reads four integers in the order left, top, width, height; a failed read sets the stream's fail
// state, which stops any further reads from that line.
Box readBox(std::istream& line) {
    Box box;
    line >> box.left >> box.top >> box.width >> box.height;
    return box;
}

// Drops only the single separator before the rest of the line and keeps any spaces inside it.
std::string restOf(std::istream& line) {
    std::string rest;
    std::getline(line, rest);
    return rest.empty() ? rest : rest.substr(1);
}

// A text as window-probe prints it, with "\\", "\r" and "\n" for a
// backslash, CR and LF.
std::string unescaped(const std::string& printed) {
    std::string text;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (printed[i] != '\\' || i + 1 == printed.size()) {
            text += printed[i];
            continue;
        }
        const char code = printed[++i];
        // Any other escaped character stands for itself, so "\\" gives one backslash and "a\nb"
        // gives a, LF, b.
        text += code == 'r' ? '\r' : code == 'n' ? '\n' : code;
    }
    return text;
}

// Lines of an unknown kind are ignored. Nothing is returned unless a "window" line appears, and a
// later "window" or "windows" line overwrites the earlier values.
std::optional<WindowView> parse(const std::string& output) {
    std::istringstream lines(output);
    WindowView view;
    bool found = false;
    for (std::string text; std::getline(lines, text);) {
        // A trailing CR is removed so CR LF output parses like LF output.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::istringstream line(text);
        std::string kind;
        line >> kind;
        if (kind == "windows") {
            line >> view.count >> view.visibleCount;
        } else if (kind == "window") {
            found = true;
            int active = 0;
            int foreground = 0;
            int enabled = 0;
            // Both styles are hexadecimal; the stream goes back to decimal before the box and the
            // flags are read.
            line >> std::hex >> view.style >> view.exStyle >> std::dec;
            view.outer = readBox(line);
            line >> view.clientX >> view.clientY >> view.clientWidth >> view.clientHeight >>
                active >> foreground >> enabled >> view.zIndex;
            view.active = active != 0;
            view.foreground = foreground != 0;
            view.enabled = enabled != 0;
        } else if (kind == "desktop") {
            view.desktop = readBox(line);
        } else if (kind == "control") {
            ControlView control;
            int visible = 0;
            int enabled = 0;
            int focused = 0;
            int checked = 0;
            // The class name is read as a single word up to the next space.
            line >> control.id >> control.className;
            control.box = readBox(line);
            line >> visible >> enabled >> focused >> checked >> std::hex >> control.style >>
                std::dec;
            control.text = unescaped(restOf(line));
            control.visible = visible != 0;
            control.enabled = enabled != 0;
            control.focused = focused != 0;
            control.checked = checked != 0;
            view.controls.push_back(control);
        }
    }
    if (!found)
        return std::nullopt;
    return view;
}

} // namespace

// Returns the first control whose text matches exactly, and throws when there is none.
const ControlView& WindowView::WithText(const std::string& text) const {
    for (const ControlView& control : controls) {
        if (control.text == text)
            return control;
    }
    throw std::runtime_error("no control reads \"" + text + "\"");
}

const ControlView& WindowView::NthOfClass(const std::string& className, int n) const {
    for (const ControlView& control : controls) {
        // n counts down only on controls of the class, so n = 1 gives the second control of that
        // class.
        if (control.className == className && n-- == 0)
            return control;
    }
    throw std::runtime_error("too few controls of class " + className);
}

// Returns the first focused control, or null when no control has focus.
const ControlView* WindowView::Focused() const {
    for (const ControlView& control : controls) {
        if (control.focused)
            return &control;
    }
    return nullptr;
}

std::optional<WindowView> ViewWindow(const std::string& caption) {
    return parse(RunWineTool("window-probe", {"show", caption}).output);
}

WindowView WaitForWindow(const std::string& caption) {
    std::optional<WindowView> view;
    // Each try runs the probe again, and view keeps the last result, which is what gets returned.
    WaitUntil(
        [&] {
            view = ViewWindow(caption);
            return view && view->visibleCount > 0;
        },
        std::chrono::seconds(60));
    // WaitUntil's result is not used; the last view is checked again here instead.
    if (!view || view->visibleCount == 0)
        throw std::runtime_error("no window \"" + caption + "\" came");
    return *view;
}

// A window that is absent or has no visible copy counts as gone. After 60 s the result is false.
bool WaitUntilGone(const std::string& caption) {
    return WaitUntil(
        [&] {
            const std::optional<WindowView> view = ViewWindow(caption);
            return !view || view->visibleCount == 0;
        },
        std::chrono::seconds(60));
}

std::vector<LabelPixels> CompareLabels(const std::string& caption, int fontPixels) {
    std::vector<LabelPixels> labels;
    std::istringstream lines(
        RunWineTool("window-probe", {"labels", caption, std::to_string(fontPixels)}).output);
    for (std::string text; std::getline(lines, text);) {
        std::istringstream line(text);
        std::string kind;
        std::string verdict;
        LabelPixels label;
        // A line whose first word is not "label" is skipped even when its other fields were read.
        line >> kind >> label.id >> label.textWidth >> verdict;
        if (kind != "label")
            continue;
        // Any verdict other than "same" counts as different, and the rest of the line is kept as
        // the description of the difference.
        label.same = verdict == "same";
        label.difference = restOf(line);
        labels.push_back(label);
    }
    return labels;
}

void Raise(const std::string& caption) {
    // Any nonzero exit code from the tool is reported as a missing window.
    if (RunWineTool("window-probe", {"raise", caption}).exitCode != 0)
        throw std::runtime_error("no window \"" + caption + "\" to raise");
}

void PostClick(const std::string& caption, const std::string& buttonText) {
    // Any nonzero exit code from the tool is reported as a missing button.
    if (RunWineTool("window-probe", {"post-click", caption, buttonText}).exitCode != 0)
        throw std::runtime_error("no button \"" + buttonText + "\" in \"" + caption + "\"");
}

} // namespace tavelin::test
