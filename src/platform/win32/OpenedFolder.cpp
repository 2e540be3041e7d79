/*
 * Opens folders and keeps each one as a handle that later opens, lists and checks what lies in it.
 * A folder below the run's anchor is reached by copying the anchor's handle and opening one name
 * at a time from it. Any other folder is opened once by its path text. Each child shares its
 * parent's bound, the final path of the first folder opened by text. A child whose final path
 * leaves that bound, or which is a reparse point, is refused.
 */
#include "platform/win32/OpenedFolderHandle.h"

#include "platform/FileAttributes.h"
#include "platform/win32/FolderAnchor.h"
#include "platform/win32/HandleBelow.h"
#include "platform/win32/Utf16.h"

#include <optional>
#include <string>
#include <windows.h>

namespace tavelin {

namespace {

// Enough to list the folder and open entries relative to it, and nothing that could change it.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
// The NT create option that asks for a folder; OpenChild hands it to OpenBelow, while
// ListedFile::Open passes 0.
constexpr ULONG kDirectoryFile = 0x00000001; // FILE_DIRECTORY_FILE

// Fills in the handle, text and volume serial but leaves bound empty, for the caller to set.
SystemResult<OpenedFolder::Handle> described(win32::KernelHandle folder, std::string text) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(folder.get(), &information))
        return SystemStatus::Failure(GetLastError());
    OpenedFolder::Handle handle;
    handle.folder = std::move(folder);
    handle.text = std::move(text);
    handle.volumeSerial = information.dwVolumeSerialNumber;
    // On this failure the Handle already holds the folder, so the folder is closed when the Handle
    // goes out of scope.
    if (information.dwFileAttributes & faReparsePoint)
        return SystemStatus::Failure(win32::kErrorLinkRefused);
    return handle;
}

// Another hold of a folder held open.
SystemResult<OpenedFolder::Handle> copyOf(const OpenedFolder::Handle& held) {
    // The anchor keeps its own handle; the OpenedFolder built from this copy owns and closes the
    // copy.
    HANDLE copy = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, held.folder.get(), process, &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return SystemStatus::Failure(GetLastError());
    OpenedFolder::Handle handle;
    handle.folder = win32::KernelHandle(copy);
    handle.text = held.text;
    // The pointer is shared, so the copy checks against the same bound string.
    handle.bound = held.bound;
    handle.volumeSerial = held.volumeSerial;
    handle.driveRoot = held.driveRoot;
    return handle;
}

} // namespace

SystemResult<OpenedFolder> OpenedFolder::Open(std::string_view folderText) {
    std::string text(folderText);
    // "C:" names drive C's current folder; a backslash would make it the root.
    if (!text.empty() && !text.ends_with('\\') && !text.ends_with(':'))
        text.push_back('\\');
    // Below the run's folder, every folder is reached from it, name by name.
    if (const std::optional<std::vector<std::string>> names = win32::NamesBelowAnchor(text)) {
        // With anchor "C:\run\" and text "C:\run\a\b\", the names are {"a","b"}; with no names,
        // the copy of the anchor itself is returned.
        SystemResult<Handle> anchor = copyOf(win32::AnchorFolder().Held());
        if (!anchor.Succeeded())
            return anchor.Status();
        SystemResult<OpenedFolder> opened =
            OpenedFolder(std::make_unique<Handle>(std::move(anchor).Value()));
        for (const std::string& name : *names) {
            // Stops at the first failed step; a failure at the last name is returned after the
            // loop.
            if (!opened.Succeeded())
                return opened;
            opened = opened.Value().OpenChild(name);
        }
        return opened;
    }
    // The folder typed is resolved once, as given: a link there is the user's choice.
    const std::optional<std::wstring> path = win32::SystemPathText(text.empty() ? "." : text);
    if (!path)
        return SystemStatus::Failure(ERROR_INVALID_NAME);
    // Backup semantics let CreateFileW open a folder; without the reparse flag, a link at the
    // typed path is followed.
    win32::KernelHandle folder(CreateFileW(path->c_str(), kFolderAccess | SYNCHRONIZE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                           nullptr));
    if (!folder)
        return SystemStatus::Failure(GetLastError());
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(folder.get(), &information))
        return SystemStatus::Failure(GetLastError());
    if (!(information.dwFileAttributes & faDirectory))
        return SystemStatus::Failure(ERROR_DIRECTORY);
    auto handle = std::make_unique<Handle>();
    // Only this top folder's final path is taken; every folder below inherits it in OpenChild.
    handle->bound = std::make_shared<const std::wstring>(win32::FinalPath(folder.get()));
    // A final path of seven characters ending in ":\" is taken to be a drive's root.
    handle->driveRoot = handle->bound->size() == 7 && handle->bound->ends_with(L":\\");
    handle->folder = std::move(folder);
    handle->text = std::move(text);
    handle->volumeSerial = information.dwVolumeSerialNumber;
    return OpenedFolder(std::move(handle));
}

SystemResult<OpenedFolder> OpenedFolder::OpenChild(std::string_view name) const {
    SystemResult<win32::KernelHandle> opened = win32::OpenBelow(
        m_handle->folder.get(), win32::Utf16FromUtf8(name), kFolderAccess, kDirectoryFile);
    if (!opened.Succeeded())
        return opened.Status();
    // A reparse point is never entered; and under Wine, which follows a
    // link of the host's whatever it is asked, a folder that resolves out
    // of the run's is refused as well.
    if (!win32::LiesBelow(win32::FinalPath(opened.Value().get()), *m_handle->bound))
        return SystemStatus::Failure(win32::kErrorLinkRefused);
    std::string text = m_handle->text;
    // "C:\run\" with name "a" gives "C:\run\a\", so the text keeps ending in a backslash.
    text.append(name).push_back('\\');
    SystemResult<Handle> handle = described(std::move(opened).Value(), std::move(text));
    if (!handle.Succeeded())
        return handle.Status();
    // Set after described, so even deep descendants are checked against the top folder and not
    // their parent.
    handle.Value().bound = m_handle->bound;
    return OpenedFolder(std::make_unique<Handle>(std::move(handle).Value()));
}

OpenedFolder::OpenedFolder(std::unique_ptr<Handle> handle) noexcept : m_handle(std::move(handle)) {}
OpenedFolder::~OpenedFolder() = default;
OpenedFolder::OpenedFolder(OpenedFolder&&) noexcept = default;
OpenedFolder& OpenedFolder::operator=(OpenedFolder&&) noexcept = default;

} // namespace tavelin
