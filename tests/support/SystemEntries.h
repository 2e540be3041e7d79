#pragma once

#include "platform/FileTime.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavelin::test {

// Entries made the way this system makes them, for the tests that run on
// every system.

// The bits the directory search reports for every plain file: none on Linux,
// archive on Windows, which sets it on every new file.
extern const std::uint32_t kPlainFileBits;

// The attribute word of a link to a folder: a system entry and a reparse
// point on Linux, a folder and a reparse point on Windows.
extern const std::uint32_t kFolderLinkBits;

// Makes an empty file in folder whose attribute word carries the given bits
// of read-only, hidden and system besides kPlainFileBits, and returns its name
// as the search reports it. On Linux a hidden file's name begins with "." and
// a system file is a FIFO; on Windows the bits are the file's attributes.
std::string MakeFileWithAttributes(const std::filesystem::path& folder, std::string_view name,
                                   std::uint32_t bits);

// Makes an empty folder in folder that the search reports as hidden and
// returns its name as the search reports it: beginning with "." on Linux.
std::string MakeHiddenFolder(const std::filesystem::path& folder, std::string_view name);

// Sets the entry's last-write time, to the 100 nanoseconds; throws on failure.
void SetLastWriteTime(const std::filesystem::path& entry, FileTime time);

// A link to a folder, removed again with this object: a symbolic link on
// Linux, a junction on Windows. Wine makes neither, so there it is a symbolic
// link of the host's, which Wine presents as a folder that is a reparse point.
class FolderLink {
public:
    // Throws when the link cannot be made.
    FolderLink(const std::filesystem::path& link, const std::filesystem::path& target);
    ~FolderLink();
    FolderLink(const FolderLink&) = delete;
    FolderLink& operator=(const FolderLink&) = delete;

private:
    std::filesystem::path m_link;
    // Made by the host under Wine, and removed by it.
    bool m_hostLink = false;
};

} // namespace tavelin::test
