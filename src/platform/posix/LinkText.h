#pragma once

#include "platform/SystemStatus.h"
#include "platform/posix/FileDescriptor.h"

#include <optional>
#include <string>

namespace tavelin::posix {

// The text of the symbolic link at the POSIX path, however long.
SystemResult<std::string> ReadLink(const std::string& link);

// The absolute POSIX path the descriptor's entry has now, as the kernel
// knows it; empty when it cannot be told.
std::string PathOfDescriptor(const FileDescriptor& opened);

// The same for a folder, also where its path is longer than the kernel
// tells (deeper than PATH_MAX): then found by climbing its parents.
std::string PathOfFolder(const FileDescriptor& folder);

} // namespace tavelin::posix
