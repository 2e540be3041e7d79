#include "platform/ListedFile.h"

#include "platform/FileAttributes.h"
#include "platform/FileSystem.h"
#include "platform/win32/CompressionCalls.h"
#include "platform/win32/OpenedFolderHandle.h"
#include "platform/win32/Utf16.h"

#include <optional>
#include <string>
#include <windows.h>
#include <winioctl.h>

namespace tavelin {

static_assert(FSCTL_SET_COMPRESSION == 0x9C040);

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw-w64's headers lack.
const std::uint32_t kErrorFolderCompression = 336;

bool IsDiskFull(std::uint32_t code) noexcept {
    return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
}

namespace {

std::optional<USHORT> formatCode(CompressionState state) {
    switch (state) {
    case CompressionState::None:
        return COMPRESSION_FORMAT_NONE;
    case CompressionState::Default:
        return COMPRESSION_FORMAT_DEFAULT;
    case CompressionState::Lznt1:
        return COMPRESSION_FORMAT_LZNT1;
    }
    return std::nullopt;
}

// Closes the file through the same table that opened it.
class OpenedFile {
public:
    OpenedFile(const win32::CompressionCalls& calls, HANDLE handle) noexcept
        : m_calls(calls), m_handle(handle) {}
    ~OpenedFile() { m_calls.closeHandle(m_handle); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    HANDLE get() const noexcept { return m_handle; }

private:
    const win32::CompressionCalls& m_calls;
    HANDLE m_handle;
};

// Each code is read right after its call, so that closing the file cannot
// replace it.
SystemStatus setCompression(std::string_view fileName, CompressionState state) {
    const win32::CompressionCalls calls = win32::g_compressionCalls;
    std::optional<USHORT> format = formatCode(state);
    if (!format)
        return SystemStatus::Failure(ERROR_INVALID_PARAMETER);
    const std::optional<std::wstring> path = win32::SystemPathText(fileName);
    if (!path)
        return SystemStatus::Failure(ERROR_INVALID_NAME);
    const HANDLE handle = calls.createFile(path->c_str(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return SystemStatus::Failure(calls.getLastError());
    const OpenedFile file(calls, handle);
    DWORD bytesReturned = 0;
    if (!calls.deviceIoControl(file.get(), FSCTL_SET_COMPRESSION, &*format, sizeof *format, nullptr,
                               0, &bytesReturned, nullptr))
        return SystemStatus::Failure(calls.getLastError());
    return {};
}

} // namespace

// Windows reaches the listed file by its path, as the program always has: its
// directory search reports no identity to check it against.
struct ListedFile::Handle {
    std::string path;
    // The attribute word ClearReadOnly left, until RestoreReadOnly.
    std::optional<std::uint32_t> clearedTo;
};

SystemResult<ListedFile> ListedFile::Open(std::string_view path, const FileIdentity&) {
    return ListedFile(std::make_unique<Handle>(Handle{std::string(path), std::nullopt}));
}

SystemResult<ListedFile> ListedFile::Open(const OpenedFolder& folder, std::string_view name,
                                          const FileIdentity& listed) {
    return Open(folder.Held().text + std::string(name), listed);
}

ListedFile::ListedFile(std::unique_ptr<Handle> handle) noexcept : m_handle(std::move(handle)) {}

ListedFile::~ListedFile() = default;
ListedFile::ListedFile(ListedFile&&) noexcept = default;
ListedFile& ListedFile::operator=(ListedFile&&) noexcept = default;

SystemStatus ListedFile::SetAttributes(std::uint32_t attributes) {
    return SetFileAttributeWord(m_handle->path, attributes);
}

SystemStatus ListedFile::ClearReadOnly() {
    const SystemResult<std::uint32_t> current = FileAttributeWord(m_handle->path);
    if (!current.Succeeded())
        return current.Status();
    if (!(current.Value() & faReadOnly))
        return {};
    const std::uint32_t cleared = current.Value() & ~faReadOnly;
    if (const SystemStatus changed = SetFileAttributeWord(m_handle->path, cleared);
        changed.Failed())
        return changed;
    m_handle->clearedTo = cleared;
    return {};
}

SystemStatus ListedFile::RestoreReadOnly() {
    if (!m_handle->clearedTo)
        return {};
    const std::uint32_t cleared = *m_handle->clearedTo;
    m_handle->clearedTo.reset();
    const SystemResult<std::uint32_t> current = FileAttributeWord(m_handle->path);
    if (!current.Succeeded())
        return current.Status();
    // Attributes set by someone else since the clear stand.
    if (current.Value() != cleared)
        return {};
    return SetFileAttributeWord(m_handle->path, cleared | faReadOnly);
}

SystemStatus ListedFile::SetCompression(CompressionState state, DecompressionRoom&) {
    // A folder put at the listed file's path since it was listed is refused
    // before the file system is asked, with the code a folder always gets.
    if (IsExistingDirectory(m_handle->path))
        return SystemStatus::Failure(kErrorFolderCompression);
    return setCompression(m_handle->path, state);
}

} // namespace tavelin
