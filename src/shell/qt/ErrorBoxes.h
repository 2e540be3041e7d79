#pragma once

#include <string>
#include <string_view>

class QWidget;

namespace tavelin {

// Shows the message in a modal box with the caption, one OK button and no
// icon, centred over owner; returns once the user has closed it.
void ShowErrorBox(QWidget* owner, std::string_view message, std::string_view caption);

// Shows an error that escaped an event handler: a modal box titled with the
// application's title, an error icon and one OK button.
void ShowEscapedError(std::string_view message);

} // namespace tavelin
