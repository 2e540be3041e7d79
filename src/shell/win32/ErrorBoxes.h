#pragma once

#include "shell/core/ErrorBoxes.h"

#include <string_view>

namespace tavelin::win32 {

// The message in a box with the caption and one OK button, no icon, owned by
// the application window; returns once the user has closed it.
void ShowErrorBox(std::string_view message, std::string_view caption);

} // namespace tavelin::win32
