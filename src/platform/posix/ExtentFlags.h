#pragma once

#include <cstdint>

namespace tavelin::posix {

// Looks through the extents of the file as they are mapped now (nothing is
// written or waited for) and sets found when any carries one of the FIEMAP
// extent flags given. 0 or the errno code of the failing query.
int AnyExtentFlagged(int fd, std::uint32_t flags, bool& found);

} // namespace tavelin::posix
