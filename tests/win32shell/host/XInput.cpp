/*
 * Drives the X display's pointer and keyboard by running xdotool, with each call as its own
 * process limited to twenty seconds. The input helpers throw when xdotool exits with a non-zero
 * code, naming its subcommand. The caption search instead polls xdotool until a window matches or
 * the limit passes.
 */
#include "XInput.h"

#include "HostProcess.h"

#include <stdexcept>

namespace tavelin::test {

namespace {

Finished runXdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunToEnd(command, {}, std::chrono::seconds(20));
}

void xdotool(const std::vector<std::string>& arguments) {
    if (runXdotool(arguments).exitCode != 0)
        throw std::runtime_error("xdotool " + arguments.front() + " failed");
}

} // namespace

// No --sync: it waits for ever when the pointer stands on the point already.
void ClickAt(int x, int y) {
    xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

void TypeText(const std::string& text) {
    xdotool({"type", "--delay", "20", "--", text});
}

void PressKey(const std::string& keys) {
    xdotool({"key", "--delay", "50", keys});
}

void Drag(int fromX, int fromY, int toX, int toY) {
    xdotool({"mousemove", std::to_string(fromX), std::to_string(fromY), "mousedown", "1"});
    // In steps, as a hand moves, so that the window follows.
    for (int step = 1; step <= 10; ++step) {
        const int x = fromX + (toX - fromX) * step / 10;
        const int y = fromY + (toY - fromY) * step / 10;
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    }
    xdotool({"mouseup", "1"});
}

std::optional<std::string> WaitForCaptionMatching(const std::string& pattern,
                                                  std::chrono::milliseconds limit) {
    std::optional<std::string> caption;
    WaitUntil(
        [&] {
            const Finished found = runXdotool({"search", "--name", pattern, "getwindowname"});
            // A non-zero exit or no output means nothing matches yet, so WaitUntil polls again.
            // When several windows match, only the first line's name is kept.
            if (found.exitCode != 0 || found.output.empty())
                return false;
            caption = found.output.substr(0, found.output.find('\n'));
            return true;
        },
        limit);
    return caption;
}

} // namespace tavelin::test
