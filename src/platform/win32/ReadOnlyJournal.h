#pragma once

#include "platform/FileIdentity.h"
#include "platform/SystemStatus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelin::win32 {

// A read-only attribute the run is about to clear, and what tells that very
// file again at a later start: its volume's serial number and its file ID (in
// identity), the attribute words before and after, and its path at the time
// (program syntax), where it is looked for.
struct ClearedReadOnly {
    FileIdentity identity;
    std::uint32_t attributesBefore = 0;
    std::uint32_t attributesAfter = 0;
    std::string path;
};

// Records the clear durably, in a journal of this process's in the running
// user's state folder (one that only that user and administrators can
// write), before the caller makes it. When it fails the clear must not be
// made: the failure is kErrorStateFolderRefused or kErrorRecordNotWritten.
SystemStatus RecordClearedReadOnly(const ClearedReadOnly& change);

// The attribute of the file with this identity was set again (or never
// cleared); its record is no longer needed.
void ForgetClearedReadOnly(const FileIdentity& identity);

// Journal files are named by this ending in the state folder.
inline constexpr std::wstring_view kJournalEnding = L".journal";

// One record as a journal line, ended by a line feed, and back; a line that
// is not a whole record (one cut short by a kill) reads as nothing.
std::string JournalLine(const ClearedReadOnly& record);
std::optional<ClearedReadOnly> ParseJournalLine(std::string_view line);

} // namespace tavelin::win32
