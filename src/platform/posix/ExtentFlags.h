#pragma once

#include <cstdint>

namespace tavelin::posix {

// Both look through the extents of the file as they are mapped now (nothing
// is written or waited for) and give 0 or the errno code of the failing query.

// Sets found when any extent carries one of the FIEMAP extent flags given.
int AnyExtentFlagged(int fd, std::uint32_t flags, bool& found);

// Sets all when every extent carries one of them (also when there is none).
int AllExtentsFlagged(int fd, std::uint32_t flags, bool& all);

} // namespace tavelin::posix
