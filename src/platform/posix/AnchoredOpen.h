#pragma once

#include "platform/SystemStatus.h"
#include "platform/posix/FileDescriptor.h"

#include <string_view>

namespace tavelin::posix {

// Opens the entry a program-syntax path names, with the given open flags. A
// path below the PathAnchor's folder is resolved from that folder without
// following a symbolic link in any component (ELOOP) and never out of it; any
// other path is resolved as usual.
SystemResult<FileDescriptor> OpenAnchored(std::string_view programPath, int flags);

// What PathAnchor's constructor and destructor do: from now on paths below
// the folder are resolved from it as it is opened now, and then no longer.
void AnchorPathsAt(std::string_view folderText);
void EndPathAnchor();

} // namespace tavelin::posix
