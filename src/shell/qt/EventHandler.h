#pragma once

#include "shell/qt/ErrorBoxes.h"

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

// A slot that runs the member function handler of target through RunEventHandler.
template <typename Target> auto Guarded(Target* target, void (Target::*handler)()) {
    return [target, handler] { RunEventHandler([target, handler] { (target->*handler)(); }); };
}

} // namespace tavelin
