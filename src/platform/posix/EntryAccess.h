#pragma once

#include "platform/posix/FileDescriptor.h"

#include <string_view>
#include <sys/stat.h>

namespace tavelin::posix {

// Every function here acts on the entry a program-syntax path names, never on
// the target of a symbolic link, and gives 0 or the errno code of the failure.
// A path that names nothing on this system fails like a missing file.

// The entry's status (kStatxMask and more as asked).
int StatEntry(std::string_view programPath, unsigned mask, struct statx& status);

// A handle that only locates the entry (O_PATH): opening it runs no device
// driver and cannot block on a FIFO.
int OpenEntry(std::string_view programPath, FileDescriptor& entry);

// The status of an entry opened by OpenEntry.
int StatOpenEntry(const FileDescriptor& entry, unsigned mask, struct statx& status);

// Opens the very inode behind an OpenEntry handle with the given open flags,
// even if its name has been replaced meanwhile.
int ReopenEntry(const FileDescriptor& entry, int flags, FileDescriptor& reopened);

// Sets the permission bits of the very inode behind an OpenEntry handle.
int ChangeEntryMode(const FileDescriptor& entry, mode_t mode);

} // namespace tavelin::posix
