#pragma once

#include "platform/posix/FileDescriptor.h"

#include <string>
#include <string_view>

namespace tavelin::posix {

// Opens the entry a program-syntax path names, with the given open flags. A
// path below the PathAnchor's folder is resolved from that folder without
// following a symbolic link in any component (ELOOP) and never out of it; any
// other path is resolved as usual. 0 or the errno code.
int OpenAnchored(std::string_view programPath, int flags, FileDescriptor& opened);

// The absolute POSIX path the descriptor's entry has now, as the kernel
// knows it; empty when it cannot be told.
std::string PathOfDescriptor(const FileDescriptor& opened);

} // namespace tavelin::posix
