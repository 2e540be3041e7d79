#include "platform/PathAnchor.h"

namespace tavelin {

// Windows' searches and opens take the path as given; the folder a run walks
// is the user's choice on a system where links need an administrator.
PathAnchor::PathAnchor(std::string_view) {}

PathAnchor::~PathAnchor() = default;

} // namespace tavelin
