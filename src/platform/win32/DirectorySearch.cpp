#include "platform/DirectorySearch.h"

#include "platform/win32/OpenedFolderHandle.h"
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/Utf16.h"

#include <optional>
#include <string>
#include <windows.h>

namespace tavelin {

// The open search and the system's record of its current entry. The find
// data describes every entry fully, so the search detail asks for nothing less.
struct DirectorySearch::State {
    win32::FindHandle search;
    WIN32_FIND_DATAW data{};
    std::string name;

    void deliver(FindData& entry) {
        name = win32::Utf8FromUtf16(data.cFileName);
        entry.FileAttributes = data.dwFileAttributes;
        entry.LastWriteTime = {data.ftLastWriteTime.dwLowDateTime,
                               data.ftLastWriteTime.dwHighDateTime};
        entry.FileSize = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        entry.FileName = name;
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
    if (!m_state)
        m_state = std::make_unique<State>();
    State& state = *m_state;
    // The basic information leaves out the short name, which nothing reads,
    // and the large fetch asks the file system for many entries per call.
    state.search.reset(FindFirstFileExW(text->c_str(), FindExInfoBasic, &state.data,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!state.search)
        return SystemStatus::Failure(GetLastError());
    state.deliver(entry);
    return {};
}

SystemStatus DirectorySearch::First(std::string_view pattern, SearchDetail detail, FindData& entry,
                                    const FolderSnapshot&, SnapshotUse) {
    return First(pattern, detail, entry);
}

SystemStatus DirectorySearch::First(const OpenedFolder& folder, std::string_view mask,
                                    SearchDetail detail, FindData& entry, const FolderSnapshot&,
                                    SnapshotUse) {
    return First(folder.Held().text + std::string(mask), detail, entry);
}

SystemStatus DirectorySearch::Next(FindData& entry) {
    if (!IsOpen())
        return SystemStatus::Failure(ERROR_INVALID_HANDLE);
    State& state = *m_state;
    if (!FindNextFileW(state.search.get(), &state.data))
        return SystemStatus::Failure(GetLastError());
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
