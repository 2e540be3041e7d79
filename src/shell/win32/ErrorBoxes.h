#pragma once

#include <exception>
#include <string_view>

namespace tavelin::win32 {

// The message in a box with the caption and one OK button, no icon, owned by
// the application window; returns once the user has closed it.
void ShowErrorBox(std::string_view message, std::string_view caption);

// An error that escaped an event handler: its text in a box titled with the
// application's title, with an error icon and one OK button.
void ShowEscapedError(std::string_view message);

// Runs one of the program's event handlers; an error escaping it is shown as
// an escaped error and the program goes on. Nothing may unwind through the
// system's dispatch of a window message.
template <typename Handler> void RunEventHandler(Handler&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowEscapedError(error.what());
    } catch (...) {
        ShowEscapedError("Unknown error");
    }
}

} // namespace tavelin::win32
