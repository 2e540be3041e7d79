#pragma once

#include <string_view>

namespace tavelin {

// Shows an error that escaped an event handler: EscapedErrorText(message) in
// a modal box titled with the application's title, with an error icon and
// one OK button; returns once the user has closed it. Each shell shows it
// with its widget library.
void ShowEscapedError(std::string_view message);

} // namespace tavelin
