#pragma once

#include "platform/SystemStatus.h"
#include "platform/posix/FileDescriptor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace tavelin::posix {

// What tells a file across unmounts and restarts, where device numbers do
// not last (btrfs hands them out at mount time): the file system, by a name
// of text without spaces, and the subvolume the file is in (0 outside btrfs).
// The name is "btrfs:" and the file system's UUID; "uuid:" and the UUID the
// file system reports, for others that keep one; "memory:" and the device
// number for tmpfs and ramfs, whose files end with their mount; "device:" and
// the device number for the rest, the best they offer.
struct FileSystemPlace {
    std::string fileSystem;
    std::uint64_t subvolume = 0;

    friend bool operator==(const FileSystemPlace&, const FileSystemPlace&) = default;
};

// The place of the folder open (not O_PATH) as folder, and of every file in it.
SystemResult<FileSystemPlace> PlaceOf(int folder);

// A file found by its full path, no link followed in any component: located
// (O_PATH), with its status and place.
struct LocatedFile {
    FileDescriptor entry;
    struct statx status {};
    FileSystemPlace place;
};
SystemResult<LocatedFile> LocateByPath(const std::string& path);

// True when the named file system is mounted now.
bool IsMounted(std::string_view fileSystem);

} // namespace tavelin::posix
