/*
 * Makes entries with Windows attributes through Win32 calls. Folder links are made as junctions,
 * by writing mount-point reparse data into a new empty folder. When that fails, the link is made
 * with the host's ln on the host paths instead, and its attributes are polled until it appears. A
 * link made that way is removed again with the host's rm. Files get kPlainFileBits added to their
 * bits, so their attribute word matches what the search reports for a new file.
 */
#include "support/SystemEntries.h"

#include "platform/FileAttributes.h"
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/Utf16.h"
#include "support/FileWriting.h"
#include "support/win32/WineHost.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>
#include <windows.h>
#include <winioctl.h>

namespace tavelin::test {

namespace {

[[noreturn]] void throwLastError(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// A junction's reparse data: the tag, the data's length, a reserved word,
// then the offsets and lengths in bytes of the substitute name (the target
// in the object manager's syntax) and the print name, and both names, each
// followed by a zero character.
std::vector<std::byte> junctionData(const std::wstring& target) {
    const std::wstring substitute = L"\\??\\" + target;
    const auto substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    const auto printBytes = static_cast<WORD>(target.size() * sizeof(wchar_t));
    // Offsets count from the start of the path buffer: the substitute name at 0, then the print
    // name after it and its 2-byte zero. For a target C:\x of 4 characters, the substitute has 8
    // characters, or 16 bytes. The header then reads 0, 16, 18, 8.
    const WORD header[4] = {0, substituteBytes, static_cast<WORD>(substituteBytes + 2), printBytes};
    // The length counts everything after the 8-byte tag and length. For the example that is 8 + 16
    // + 2 + 8 + 2 = 36, so the buffer holds 44 bytes.
    const auto dataBytes = static_cast<WORD>(sizeof header + substituteBytes + 2 + printBytes + 2);
    // The buffer is zero-filled, so the reserved word and both terminating zero characters need no
    // writes.
    std::vector<std::byte> data(8 + dataBytes);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(data.data(), &tag, sizeof tag);
    std::memcpy(data.data() + 4, &dataBytes, sizeof dataBytes);
    std::memcpy(data.data() + 8, header, sizeof header);
    std::memcpy(data.data() + 8 + sizeof header, substitute.c_str(), substituteBytes);
    std::memcpy(data.data() + 8 + sizeof header + substituteBytes + 2, target.c_str(), printBytes);
    return data;
}

bool makeJunction(const std::filesystem::path& link, const std::filesystem::path& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr))
        throwLastError("CreateDirectoryW " + link.string());
    // Backup semantics lets the handle open a folder, and FILE_FLAG_OPEN_REPARSE_POINT makes the
    // call act on the folder itself.
    tavelin::win32::KernelHandle folder(
        CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    std::vector<std::byte> data =
        junctionData(std::filesystem::absolute(target).make_preferred().wstring());
    DWORD returned = 0;
    const bool made =
        folder && DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, data.data(),
                                  static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
    // The folder can be removed only once nothing holds it open.
    folder.reset();
    // When the reparse data could not be set, the empty folder is removed so the same path stays
    // free for another kind of link. A failed removal throws instead.
    if (!made && !RemoveDirectoryW(link.c_str()))
        throwLastError("RemoveDirectoryW " + link.string());
    return made;
}

// Waits up to ten seconds for the entry's attributes to satisfy wanted.
template <typename Wanted>
bool waitForAttributes(const std::filesystem::path& entry, Wanted wanted) {
    // A thousand tries 10 milliseconds apart make up the ten seconds.
    for (int waited = 0; waited < 1000; ++waited) {
        if (wanted(GetFileAttributesW(entry.c_str())))
            return true;
        Sleep(10);
    }
    return false;
}

} // namespace

const std::uint32_t kPlainFileBits = faArchive;
const std::uint32_t kFolderLinkBits = faDirectory | faReparsePoint;

std::string MakeFileWithAttributes(const std::filesystem::path& folder, std::string_view name,
                                   std::uint32_t bits) {
    const std::filesystem::path file = folder / win32::Utf16FromUtf8(name);
    WriteFile(file, "");
    // The requested bits are combined with kPlainFileBits, which is archive here.
    if (!SetFileAttributesW(file.c_str(), bits | kPlainFileBits))
        throwLastError("SetFileAttributesW " + file.string());
    return std::string(name);
}

std::string MakeHiddenFolder(const std::filesystem::path& folder, std::string_view name) {
    const std::filesystem::path made = folder / win32::Utf16FromUtf8(name);
    std::filesystem::create_directory(made);
    if (!SetFileAttributesW(made.c_str(), FILE_ATTRIBUTE_HIDDEN))
        throwLastError("SetFileAttributesW " + made.string());
    return std::string(name);
}

void SetLastWriteTime(const std::filesystem::path& entry, FileTime time) {
    // FILE_WRITE_ATTRIBUTES is the access SetFileTime needs. Backup semantics lets folders open
    // too, and full sharing lets the open succeed while others hold the entry.
    const tavelin::win32::KernelHandle file(
        CreateFileW(entry.c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // The FileTime halves are copied into a FILETIME unchanged. The null creation and access times
    // leave those times as they are.
    const FILETIME written{time.LowDateTime, time.HighDateTime};
    if (!file || !SetFileTime(file.get(), nullptr, nullptr, &written))
        throwLastError("SetFileTime " + entry.string());
}

FolderLink::FolderLink(const std::filesystem::path& link, const std::filesystem::path& target)
    : m_link(link) {
    // A junction is tried first. On failure makeJunction has already removed its folder, which
    // leaves the path free for the host's link.
    if (makeJunction(link, target))
        return;
    const std::optional<std::string> hostLink = wine::HostPath(link);
    const std::optional<std::string> hostTarget = wine::HostPath(target);
    if (!hostLink || !hostTarget)
        throw std::runtime_error("cannot make a junction at " + link.string());
    // With -T, ln takes the link path as the name to create rather than as a folder to put the
    // link in.
    wine::StartHostProgram("/bin/ln", {"-s", "-T", *hostTarget, *hostLink});
    // The link is awaited until Wine reports attributes for it, for up to ten seconds.
    if (!waitForAttributes(link, [](DWORD word) { return word != INVALID_FILE_ATTRIBUTES; }))
        throw std::runtime_error("cannot make a link at " + link.string());
    // Set only once the link is seen, so the destructor removes it through the host.
    m_hostLink = true;
}

FolderLink::~FolderLink() {
    if (!m_hostLink) {
        // A junction is removed like an empty folder, which takes away the link and leaves its
        // target.
        RemoveDirectoryW(m_link.c_str());
        return;
    }
    // Wine would remove the empty folder the link leads to instead of the
    // link, so the host's rm, which never follows a link, removes it.
    try {
        // Any exception from the host calls is swallowed, so the destructor never throws.
        if (const std::optional<std::string> hostLink = wine::HostPath(m_link)) {
            wine::StartHostProgram("/bin/rm", {*hostLink});
            waitForAttributes(m_link, [](DWORD word) { return word == INVALID_FILE_ATTRIBUTES; });
        }
    } catch (const std::exception&) {
    }
}

} // namespace tavelin::test
