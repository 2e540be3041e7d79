#pragma once

#include "platform/SystemStatus.h"
#include "platform/posix/FileDescriptor.h"

namespace tavelin::posix {

// How the state folder is to be opened.
enum class StateFolderUse { CreateIfMissing, OnlyIfPresent };

// Root's state folder, unless TAVELIN_STATE_FOLDER names another.
inline constexpr char kRootStateFolder[] = "/var/lib/tavelin";

// Opens the program's folder for state of the running user. Root's is
// kRootStateFolder (never under a HOME): every component is opened without
// following a link and must be root's and writable by no one else (a sticky
// folder such as /tmp may be passed through). Any other user's is
// $XDG_STATE_HOME/tavelin, else ~/.local/state/tavelin: each component below
// the folder named there is made with mkdirat in the one above, opened
// without following a link, and must be the user's own. The folder itself
// must be writable by no one else. A folder refused fails with
// kErrorStateFolderRefused.
SystemResult<FileDescriptor> OpenStateFolder(StateFolderUse use);

} // namespace tavelin::posix
