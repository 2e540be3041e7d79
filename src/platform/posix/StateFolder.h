#pragma once

#include "platform/SystemStatus.h"
#include "platform/posix/FileDescriptor.h"

namespace tavelin::posix {

// How the state folder is to be opened.
enum class StateFolderUse { CreateIfMissing, OnlyIfPresent };

// Opens the program's folder for state of the running user:
// $XDG_STATE_HOME/tavelin, else ~/.local/state/tavelin. It must be a real
// folder owned by this user that no one else can write (else EPERM).
SystemResult<FileDescriptor> OpenStateFolder(StateFolderUse use);

} // namespace tavelin::posix
