#pragma once

#include "shell/core/ErrorBoxes.h"

#include <string_view>

class QWidget;

namespace tavelin::qt {

// Shows the message in a modal box with the caption, one OK button and no
// icon, centred over owner; returns once the user has closed it.
void ShowErrorBox(QWidget* owner, std::string_view message, std::string_view caption);

} // namespace tavelin::qt
