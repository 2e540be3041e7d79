#pragma once

#include "shell/ErrorBoxes.h"

#include <exception>

namespace tavelin {

// Runs one of the program's event handlers. An error escaping it is shown in
// the box for escaped errors and the program goes on. Errors must not unwind
// through the window library's own code, which does not clean up behind them.
template <typename Handler> void RunEventHandler(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowEscapedError(error.what());
    }
}

// A slot that runs the member function handler of window through RunEventHandler.
template <typename Window> auto Guarded(Window* window, void (Window::*handler)()) {
    return [window, handler] { RunEventHandler([window, handler] { (window->*handler)(); }); };
}

} // namespace tavelin
