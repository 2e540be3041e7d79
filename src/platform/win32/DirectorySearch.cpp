#include "platform/DirectorySearch.h"

#include "platform/win32/HandleBelow.h"
#include "platform/win32/OpenedFolderHandle.h"
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/Utf16.h"

#include <optional>
#include <string>
#include <vector>
#include <windows.h>
// After windows.h, which it builds on.
#include <winternl.h>

// ntdll's search of a folder's handle, which mingw-w64's headers lack.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE folder, HANDLE event, PIO_APC_ROUTINE routine,
                                               PVOID context, PIO_STATUS_BLOCK io, PVOID entries,
                                               ULONG bytes, FILE_INFORMATION_CLASS detail,
                                               BOOLEAN singleEntry, PUNICODE_STRING mask,
                                               BOOLEAN restart);

namespace tavelin {

namespace {

// NtQueryDirectoryFile's class whose entries carry the file ID.
constexpr int kFileIdBothDirectoryInformation = 37;
// What FindFirstFileExW's large fetch asks for in one call.
constexpr std::size_t kFetchBytes = 64 * 1024;
constexpr ULONG kDirectoryFile = 0x00000001; // FILE_DIRECTORY_FILE

bool isDotOrDotDot(std::wstring_view name) {
    return name == L"." || name == L"..";
}

// The search opens the folder anew for its own handle: the file system keeps
// the mask of a handle's first search for every later one.
SystemResult<win32::KernelHandle> searchHandleOf(HANDLE folder) {
    SystemResult<win32::KernelHandle> opened =
        win32::OpenBelow(folder, L"", FILE_LIST_DIRECTORY, kDirectoryFile);
    if (opened.Succeeded() && !win32::SameFile(opened.Value().get(), folder))
        return SystemStatus::Failure(win32::kErrorLinkRefused);
    return opened;
}

} // namespace

// The open search, the entries of its last fetch and the one delivered. The
// entries describe themselves fully, so the search detail asks for nothing
// less.
struct DirectorySearch::State {
    win32::KernelHandle search;
    // Kept in 8-byte units, the alignment of the entries.
    std::vector<LONGLONG> fetched = std::vector<LONGLONG>(kFetchBytes / sizeof(LONGLONG));
    // The entry delivered last within fetched, if any is left.
    const FILE_ID_BOTH_DIR_INFO* current = nullptr;
    std::uint32_t volumeSerial = 0;
    bool driveRoot = false;
    std::string name;

    // The next fetch of entries: the first, with the mask, when restart.
    SystemStatus fetch(const std::wstring* mask, bool restart) {
        UNICODE_STRING text{};
        if (mask) {
            text.Buffer = const_cast<wchar_t*>(mask->c_str());
            text.Length = text.MaximumLength = static_cast<USHORT>(mask->size() * sizeof(wchar_t));
        }
        IO_STATUS_BLOCK io{};
        const NTSTATUS status = NtQueryDirectoryFile(
            search.get(), nullptr, nullptr, nullptr, &io, fetched.data(),
            static_cast<ULONG>(fetched.size() * sizeof(LONGLONG)),
            static_cast<FILE_INFORMATION_CLASS>(kFileIdBothDirectoryInformation), FALSE,
            mask ? &text : nullptr, restart ? TRUE : FALSE);
        // "No more files" is a warning, negative as every failure is.
        if (status < 0) {
            current = nullptr;
            return SystemStatus::Failure(RtlNtStatusToDosError(status));
        }
        current = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(fetched.data());
        return {};
    }

    // Moves on to the next entry that the search delivers, fetching more
    // when the fetch is used up; a drive's root has no "." or "..".
    SystemStatus advance(bool first) {
        for (;;) {
            if (!first) {
                if (current && current->NextEntryOffset != 0)
                    current = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(
                        reinterpret_cast<const char*>(current) + current->NextEntryOffset);
                else if (const SystemStatus fetchedMore = fetch(nullptr, false);
                         fetchedMore.Failed())
                    return fetchedMore;
            }
            first = false;
            if (!driveRoot || !isDotOrDotDot(currentName()))
                return {};
        }
    }

    std::wstring_view currentName() const {
        return {current->FileName, current->FileNameLength / sizeof(wchar_t)};
    }

    void deliver(FindData& entry) {
        name = win32::Utf8FromUtf16(currentName());
        entry.FileAttributes = current->FileAttributes;
        entry.LastWriteTime = {static_cast<std::uint32_t>(current->LastWriteTime.LowPart),
                               static_cast<std::uint32_t>(current->LastWriteTime.HighPart)};
        entry.FileSize = current->EndOfFile.QuadPart;
        // NTFS, the only file system that compresses, has 64-bit file IDs,
        // so that with the volume's serial number one tells a file.
        entry.Identity = {volumeSerial, static_cast<std::uint64_t>(current->FileId.QuadPart)};
        entry.FileName = name;
    }

    // The first matching entry of the folder opened for the search.
    SystemStatus first(win32::KernelHandle opened, std::wstring mask, std::uint32_t serial,
                       bool root, FindData& entry) {
        search = std::move(opened);
        volumeSerial = serial;
        driveRoot = root;
        // The system's search has always taken "*.*" for every name.
        if (mask == L"*.*")
            mask = L"*";
        SystemStatus found = fetch(&mask, true);
        if (found.Succeeded())
            found = advance(true);
        if (found.Failed()) {
            search.reset();
            // The first search of a folder that holds no matching entry.
            return found.Code() == ERROR_NO_MORE_FILES ? SystemStatus::Failure(ERROR_FILE_NOT_FOUND)
                                                       : found;
        }
        deliver(entry);
        return {};
    }
};

// Windows' search cannot tell whether a folder changed since it was read, so
// no snapshot is taken and every search reads its folder.
struct FolderSnapshot::Data {};

FolderSnapshot::FolderSnapshot() noexcept = default;
FolderSnapshot::~FolderSnapshot() = default;
FolderSnapshot::FolderSnapshot(FolderSnapshot&& other) noexcept = default;
FolderSnapshot& FolderSnapshot::operator=(FolderSnapshot&& other) noexcept = default;

bool FolderSnapshot::Supported() noexcept {
    return false;
}

FolderSnapshot FolderSnapshot::Take(std::string_view, const FindData*) {
    return {};
}

FolderSnapshot FolderSnapshot::Take(const OpenedFolder&, const FindData*) {
    return {};
}

std::optional<FindData> FolderSnapshot::Self() const {
    return std::nullopt;
}

FolderSnapshot FolderSnapshot::Copy() const {
    return {};
}

DirectorySearch::DirectorySearch() noexcept = default;
DirectorySearch::~DirectorySearch() = default;
DirectorySearch::DirectorySearch(DirectorySearch&& other) noexcept = default;

DirectorySearch& DirectorySearch::operator=(DirectorySearch&& other) noexcept = default;

bool DirectorySearch::IsOpen() const noexcept {
    return m_state && m_state->search;
}

SystemStatus DirectorySearch::First(std::string_view pattern, SearchDetail, FindData& entry) {
    Close();
    const std::optional<std::wstring> text = win32::SystemPathText(pattern);
    if (!text)
        return SystemStatus::Failure(ERROR_INVALID_NAME);
    const std::size_t split = text->rfind(L'\\');
    if (split == std::wstring::npos)
        return SystemStatus::Failure(ERROR_PATH_NOT_FOUND);
    const std::wstring folderPath = text->substr(0, split + 1);
    const std::wstring mask = text->substr(split + 1);
    if (mask.empty())
        return SystemStatus::Failure(ERROR_FILE_NOT_FOUND);
    win32::KernelHandle folder(CreateFileW(folderPath.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                           nullptr));
    if (!folder) {
        const DWORD code = GetLastError();
        return SystemStatus::Failure(code == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : code);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(folder.get(), &information))
        return SystemStatus::Failure(GetLastError());
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return SystemStatus::Failure(ERROR_PATH_NOT_FOUND);
    if (!m_state)
        m_state = std::make_unique<State>();
    // "X:\\" and "\\?\X:\\" end with the drive's root folder.
    const bool driveRoot = folderPath.size() >= 3 && folderPath.ends_with(L":\\") &&
                           (folderPath.size() == 3 || folderPath.size() == 7);
    return m_state->first(std::move(folder), mask, information.dwVolumeSerialNumber, driveRoot,
                          entry);
}

SystemStatus DirectorySearch::First(std::string_view pattern, SearchDetail detail, FindData& entry,
                                    const FolderSnapshot&, SnapshotUse) {
    return First(pattern, detail, entry);
}

SystemStatus DirectorySearch::First(const OpenedFolder& folder, std::string_view mask, SearchDetail,
                                    FindData& entry, const FolderSnapshot&, SnapshotUse) {
    Close();
    if (mask.find('\0') != std::string_view::npos)
        return SystemStatus::Failure(ERROR_INVALID_NAME);
    if (mask.empty())
        return SystemStatus::Failure(ERROR_FILE_NOT_FOUND);
    SystemResult<win32::KernelHandle> opened = searchHandleOf(folder.Held().folder.get());
    if (!opened.Succeeded())
        return opened.Status();
    if (!m_state)
        m_state = std::make_unique<State>();
    return m_state->first(std::move(opened).Value(), win32::Utf16FromUtf8(mask),
                          folder.Held().volumeSerial, folder.Held().driveRoot, entry);
}

SystemStatus DirectorySearch::Next(FindData& entry) {
    if (!IsOpen())
        return SystemStatus::Failure(ERROR_INVALID_HANDLE);
    State& state = *m_state;
    if (const SystemStatus next = state.advance(false); next.Failed())
        return next;
    state.deliver(entry);
    return {};
}

void DirectorySearch::Close() noexcept {
    if (m_state)
        m_state->search.reset();
}

bool SearchFoundAll(std::uint32_t code) noexcept {
    return code == ERROR_NO_MORE_FILES || code == ERROR_FILE_NOT_FOUND ||
           code == ERROR_PATH_NOT_FOUND;
}

} // namespace tavelin
