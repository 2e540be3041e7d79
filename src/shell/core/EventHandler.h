#pragma once

#include "shell/core/ErrorBoxes.h"

#include <exception>

namespace tavelin {

// Runs one of the program's event handlers. An error escaping it is shown in
// the box for escaped errors and the program goes on. Nothing may unwind
// through the widget library's dispatch of an event, which does not clean up
// behind it; the program throws nothing but std::exception.
template <typename Handler> void RunEventHandler(Handler&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowEscapedError(error.what());
    }
}

} // namespace tavelin
