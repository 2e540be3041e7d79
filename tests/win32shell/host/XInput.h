#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tavelin::test {

// What a user does with the mouse and the keyboard on the X display, through
// xdotool's XTEST events, which reach Wine as real input.

// Moves the pointer to the point of the screen and clicks the left button.
void ClickAt(int x, int y);
// Types the text into the window that has the keyboard focus.
void TypeText(const std::string& text);
// Presses keys as xdotool names them ("Tab", "shift+Tab", "Return", "alt+F4").
void PressKey(const std::string& keys);
// Drags with the left button held from one point of the screen to another.
void Drag(int fromX, int fromY, int toX, int toY);

// The caption of a window on the display that matches the regular
// expression, once there is one; waits up to the limit.
std::optional<std::string> WaitForCaptionMatching(const std::string& pattern,
                                                  std::chrono::milliseconds limit);

} // namespace tavelin::test
