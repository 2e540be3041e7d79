#pragma once

#include <string>
#include <string_view>

namespace tavelin {

// The path's drive as a capital letter and a colon, or empty when the path
// does not begin with a letter and a colon.
std::string DriveSpecOf(std::string_view path);

// A run needs a drive, a "*" somewhere and an existing folder in front of the name mask.
bool IsRunnablePath(std::string_view path);

} // namespace tavelin
