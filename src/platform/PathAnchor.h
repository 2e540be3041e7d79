#pragma once

#include <string_view>

namespace tavelin {

// While it lives, the paths below one folder are resolved from that folder as
// it was opened when the anchor was made: the folder text is resolved once,
// as given, and below it every path the directory search and ListedFile take
// is followed component by component from the open folder, through no
// symbolic link and never out of it. So a folder swapped for a link while a
// run goes on leads nowhere. Paths elsewhere are resolved as usual.
// One anchor at a time, made and ended while no other thread uses paths.
class PathAnchor {
public:
    explicit PathAnchor(std::string_view folderText);
    ~PathAnchor();
    PathAnchor(const PathAnchor&) = delete;
    PathAnchor& operator=(const PathAnchor&) = delete;
};

} // namespace tavelin
