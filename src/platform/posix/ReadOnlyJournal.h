#pragma once

#include "platform/FileIdentity.h"
#include "platform/SystemStatus.h"
#include "platform/posix/LastingIdentity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tavelin::posix {

// Write permission the run is about to give a read-only file, and what tells
// that very file again at a later start, after any unmount or restart: its
// file system and subvolume, its inode, its birth time (zero where the file
// system keeps none) and its path at the time, where it is looked for. The
// device number in identity serves this process only.
struct AddedWritePermission {
    FileIdentity identity;
    std::int64_t birthSeconds = 0;
    std::uint32_t birthNanoseconds = 0;
    mode_t modeBefore = 0;
    mode_t modeAfter = 0;
    std::string path;
};

// A change as the journal keeps it: with the place of the file at its path,
// which the record finds itself.
struct RecordedWritePermission {
    AddedWritePermission change;
    FileSystemPlace place;
};

// Records the change durably, in a journal of this process's in the running
// user's state folder (never one that others can write), before the caller
// makes it. When it fails, the change must not be made: the failure is
// kErrorStateFolderRefused, kErrorNotTheListedFile when the path no longer
// leads to the file, or kErrorRecordNotWritten.
SystemStatus RecordAddedWritePermission(const AddedWritePermission& change);

// The permission of the file with this identity was taken back (or never
// given); its record is no longer needed.
void ForgetAddedWritePermission(const FileIdentity& identity);

// Journal files are named by this ending in the state folder.
inline constexpr std::string_view kJournalEnding = ".journal";

// One record as a journal line, ended by a line feed, and back; a line that
// is not a whole record (one cut short by a crash) reads as nothing.
std::string JournalLine(const RecordedWritePermission& record);
std::optional<RecordedWritePermission> ParseJournalLine(std::string_view line);

} // namespace tavelin::posix
