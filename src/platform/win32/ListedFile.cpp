#include "platform/ListedFile.h"

#include "platform/FileAttributes.h"
#include "platform/ProgramErrors.h"
#include "platform/win32/CompressionCalls.h"
#include "platform/win32/DiskUsageFile.h"
#include "platform/win32/FolderAnchor.h"
#include "platform/win32/HandleBelow.h"
#include "platform/win32/HandleEstimate.h"
#include "platform/win32/OpenedFolderHandle.h"
#include "platform/win32/ReadOnlyJournal.h"
#include "platform/win32/Utf16.h"

#include <optional>
#include <string>
#include <vector>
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

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The entry itself, a reparse point too, and a folder as well as a file, so
// that what is found at the name can be told and refused.
constexpr DWORD kEntryFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

struct Described {
    std::uint32_t attributes = 0;
    FileIdentity identity;
};

SystemResult<Described> describe(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information))
        return SystemStatus::Failure(GetLastError());
    return Described{information.dwFileAttributes,
                     {information.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                          information.nFileIndexLow}};
}

} // namespace

// The listed file, held open for its attributes alone: every step acts on
// that very file through this handle, or through one opened again from it.
struct ListedFile::Handle {
    win32::KernelHandle file;
    FileIdentity identity;
    std::uint32_t openedAttributes = 0;
    // Its path text, for the record of a read-only attribute cleared.
    std::string path;
    // The attribute word ClearReadOnly left, until RestoreReadOnly.
    std::optional<std::uint32_t> clearedTo;

    // The file it opened, if that is the one listed and no reparse point.
    static SystemResult<Handle> checked(win32::KernelHandle file, const FileIdentity& listed,
                                        std::string path);

    SystemResult<std::uint32_t> attributes() const {
        const SystemResult<Described> now = describe(file.get());
        if (!now.Succeeded())
            return now.Status();
        return now.Value().attributes;
    }

    SystemStatus setAttributes(std::uint32_t attributes) const {
        const win32::KernelHandle writer(
            ReOpenFile(file.get(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                       kShareAll, kEntryFlags));
        if (!writer)
            return SystemStatus::Failure(GetLastError());
        if (!win32::SameFile(writer.get(), file.get()))
            return SystemStatus::Failure(win32::kErrorLinkRefused);
        // Times of zero stay as they are; so would attributes of zero, which
        // as SetFileAttributesW takes them mean "normal".
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes | FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(writer.get(), FileBasicInfo, &basic, sizeof basic))
            return SystemStatus::Failure(GetLastError());
        return {};
    }
};

SystemResult<ListedFile::Handle> ListedFile::Handle::checked(win32::KernelHandle file,
                                                             const FileIdentity& listed,
                                                             std::string path) {
    const SystemResult<Described> described = describe(file.get());
    if (!described.Succeeded())
        return described.Status();
    // A link is never acted on through: as on Linux, it fails.
    if (described.Value().attributes & faReparsePoint)
        return SystemStatus::Failure(win32::kErrorLinkRefused);
    if (listed.IsKnown() && described.Value().identity != listed)
        return SystemStatus::Failure(kErrorNotTheListedFile);
    // A folder put at the listed file's name gets the code a folder always gets.
    if (described.Value().attributes & faDirectory)
        return SystemStatus::Failure(kErrorFolderCompression);
    Handle handle;
    handle.file = std::move(file);
    handle.identity = described.Value().identity;
    handle.openedAttributes = described.Value().attributes;
    handle.path = std::move(path);
    return handle;
}

SystemResult<ListedFile> ListedFile::Open(std::string_view path, const FileIdentity& listed) {
    // Below the run's folder, the file is reached from it, name by name.
    if (const std::optional<std::vector<std::string>> names = win32::NamesBelowAnchor(path);
        names && !names->empty()) {
        const std::size_t nameStart = path.find_last_of('\\') + 1;
        const SystemResult<OpenedFolder> folder =
            OpenedFolder::Open(path.substr(0, nameStart == 0 ? 0 : nameStart));
        if (!folder.Succeeded())
            return folder.Status();
        return Open(folder.Value(), names->back(), listed);
    }
    const std::optional<std::wstring> text = win32::SystemPathText(path);
    if (!text)
        return SystemStatus::Failure(ERROR_INVALID_NAME);
    win32::KernelHandle file(CreateFileW(text->c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                         kShareAll, nullptr, OPEN_EXISTING, kEntryFlags, nullptr));
    if (!file)
        return SystemStatus::Failure(GetLastError());
    SystemResult<Handle> handle = Handle::checked(std::move(file), listed, std::string(path));
    if (!handle.Succeeded())
        return handle.Status();
    return ListedFile(std::make_unique<Handle>(std::move(handle).Value()));
}

SystemResult<ListedFile> ListedFile::Open(const OpenedFolder& folder, std::string_view name,
                                          const FileIdentity& listed) {
    SystemResult<win32::KernelHandle> file = win32::OpenBelow(
        folder.Held().folder.get(), win32::Utf16FromUtf8(name), FILE_READ_ATTRIBUTES, 0);
    if (!file.Succeeded())
        return file.Status();
    // Under Wine, which follows a link of the host's whatever it is asked, a
    // file that resolves out of the run's folder is refused as a link is.
    if (!win32::LiesBelow(win32::FinalPath(file.Value().get()), *folder.Held().bound))
        return SystemStatus::Failure(win32::kErrorLinkRefused);
    SystemResult<Handle> handle =
        Handle::checked(std::move(file).Value(), listed, folder.Held().text + std::string(name));
    if (!handle.Succeeded())
        return handle.Status();
    return ListedFile(std::make_unique<Handle>(std::move(handle).Value()));
}

ListedFile::ListedFile(std::unique_ptr<Handle> handle) noexcept : m_handle(std::move(handle)) {}

ListedFile::~ListedFile() = default;
ListedFile::ListedFile(ListedFile&&) noexcept = default;
ListedFile& ListedFile::operator=(ListedFile&&) noexcept = default;

SystemStatus ListedFile::SetAttributes(std::uint32_t attributes) {
    return m_handle->setAttributes(attributes);
}

SystemStatus ListedFile::ClearReadOnly() {
    const SystemResult<std::uint32_t> current = m_handle->attributes();
    if (!current.Succeeded())
        return current.Status();
    if (!(current.Value() & faReadOnly))
        return {};
    const std::uint32_t cleared = current.Value() & ~faReadOnly;
    if (const SystemStatus recorded = win32::RecordClearedReadOnly(
            {m_handle->identity, current.Value(), cleared, m_handle->path});
        recorded.Failed())
        return recorded;
    if (const SystemStatus changed = m_handle->setAttributes(cleared); changed.Failed()) {
        win32::ForgetClearedReadOnly(m_handle->identity);
        return changed;
    }
    m_handle->clearedTo = cleared;
    return {};
}

SystemStatus ListedFile::RestoreReadOnly() {
    if (!m_handle->clearedTo)
        return {};
    const std::uint32_t cleared = *m_handle->clearedTo;
    m_handle->clearedTo.reset();
    const SystemResult<std::uint32_t> current = m_handle->attributes();
    if (!current.Succeeded())
        return current.Status();
    // Attributes set by someone else since the clear stand.
    if (current.Value() == cleared) {
        if (const SystemStatus changed = m_handle->setAttributes(cleared | faReadOnly);
            changed.Failed())
            return changed;
    }
    win32::ForgetClearedReadOnly(m_handle->identity);
    return {};
}

// Each code is read right after its call, so that closing the file cannot
// replace it. FSCTL_SET_COMPRESSION changes the whole file in one call, which
// cannot be cut short from here: the stop is not looked at.
SystemStatus ListedFile::SetCompression(CompressionState state, DecompressionRoom&,
                                        const std::stop_token&) {
    if (m_handle->openedAttributes & faDirectory)
        return SystemStatus::Failure(kErrorFolderCompression);
    const std::optional<USHORT> format = formatCode(state);
    if (!format)
        return SystemStatus::Failure(ERROR_INVALID_PARAMETER);
    const win32::CompressionCalls calls = win32::g_compressionCalls;
    // The data are opened through the checked handle, so it is that very
    // file whatever happened to its name; no link is followed from it.
    const HANDLE handle = calls.reOpenFile(m_handle->file.get(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE)
        return SystemStatus::Failure(calls.getLastError());
    const OpenedFile file(calls, handle);
    if (!calls.sameFile(file.get(), m_handle->file.get()))
        return SystemStatus::Failure(win32::kErrorLinkRefused);
    DWORD bytesReturned = 0;
    if (!calls.deviceIoControl(file.get(), FSCTL_SET_COMPRESSION, const_cast<USHORT*>(&*format),
                               sizeof *format, nullptr, 0, &bytesReturned, nullptr))
        return SystemStatus::Failure(calls.getLastError());
    return {};
}

SystemResult<DiskUsage> ListedFile::CountDiskUsage(DiskUsageCounter& counter) const {
    const SystemResult<std::uint32_t> attributes = m_handle->attributes();
    if (!attributes.Succeeded())
        return attributes.Status();
    if (attributes.Value() & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return SystemStatus::Failure(ERROR_INVALID_FUNCTION);
    return counter.Add(DiskUsageCounter::File{m_handle->file.get()});
}

SystemResult<CompressionEstimate> ListedFile::EstimateCompression(std::uint64_t maxUnits) const {
    const win32::KernelHandle reader(ReOpenFile(m_handle->file.get(), GENERIC_READ, kShareAll,
                                                kEntryFlags | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!reader)
        return SystemStatus::Failure(GetLastError());
    if (!win32::SameFile(reader.get(), m_handle->file.get()))
        return SystemStatus::Failure(win32::kErrorLinkRefused);
    return win32::EstimateCompressionOf(reader.get(), maxUnits);
}

} // namespace tavelin
