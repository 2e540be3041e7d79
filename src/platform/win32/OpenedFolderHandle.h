#pragma once

#include "platform/OpenedFolder.h"

#include <string>

namespace tavelin {

struct OpenedFolder::Handle {
    // The folder's path text, ending in a backslash unless empty.
    std::string text;
};

} // namespace tavelin
