#pragma once

#include <string>
#include <string_view>

namespace tavelin {

// The text shown for an error that escaped an event handler: its message,
// with a full stop added when the last character sorts after ".".
std::string EscapedErrorText(std::string_view message);

} // namespace tavelin
