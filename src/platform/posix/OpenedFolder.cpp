/*
 * Opens folders as O_PATH descriptors and the entries beneath them, one name at a time. Open
 * starts from a folder text through OpenAnchored; OpenChild and OpenBelow then step down from an
 * already opened folder, whose descriptor its Handle owns, with openat2 kept inside that folder
 * and refusing every symbolic link.
 */
#include "platform/posix/OpenedFolderHandle.h"

#include "platform/posix/AnchoredOpen.h"
#include "platform/posix/ErrnoStatus.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavelin {

namespace posix {

SystemResult<FileDescriptor> OpenBelow(const OpenedFolder& folder, std::string_view name,
                                       int flags) {
    // A name is never empty, "." or "..", nor holds a slash; one that does
    // is not an entry of this folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return SystemStatus::FromErrno(ENOENT);
    // A string_view need not end in a NUL, so the name is copied before it goes to the system
    // call.
    const std::string text(name);
    open_how how{};
    // O_CLOEXEC is always added to the caller's flags, so no descriptor opened here passes to a
    // started program.
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd =
            syscall(SYS_openat2, folder.Held().folder.get(), text.c_str(), &how, sizeof how);
        if (fd >= 0)
            return FileDescriptor(static_cast<int>(fd));
        // EAGAIN and EINTR are passing outcomes of openat2, so the call is repeated; any other
        // errno ends the loop.
        if (errno != EAGAIN && errno != EINTR)
            return ErrnoStatus();
    }
}

} // namespace posix

SystemResult<OpenedFolder> OpenedFolder::Open(std::string_view folderText) {
    // An empty text stands for the current folder; O_DIRECTORY makes any non-folder fail.
    SystemResult<posix::FileDescriptor> opened =
        posix::OpenAnchored(folderText.empty() ? "." : folderText, O_PATH | O_DIRECTORY);
    if (!opened.Succeeded())
        return opened.Status();
    return OpenedFolder(std::make_unique<Handle>(Handle{std::move(opened).Value()}));
}

// Goes through OpenBelow, so the name must be a single component of this folder.
SystemResult<OpenedFolder> OpenedFolder::OpenChild(std::string_view name) const {
    SystemResult<posix::FileDescriptor> opened =
        posix::OpenBelow(*this, name, O_PATH | O_DIRECTORY);
    if (!opened.Succeeded())
        return opened.Status();
    return OpenedFolder(std::make_unique<Handle>(Handle{std::move(opened).Value()}));
}

// Defined here, where Handle is a complete type, as the unique_ptr that owns it requires.
OpenedFolder::OpenedFolder(std::unique_ptr<Handle> handle) noexcept : m_handle(std::move(handle)) {}
OpenedFolder::~OpenedFolder() = default;
OpenedFolder::OpenedFolder(OpenedFolder&&) noexcept = default;
OpenedFolder& OpenedFolder::operator=(OpenedFolder&&) noexcept = default;

} // namespace tavelin
