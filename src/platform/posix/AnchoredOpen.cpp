#include "platform/posix/AnchoredOpen.h"

#include "platform/posix/DriveMapping.h"
#include "platform/posix/ErrnoStatus.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavelin::posix {

namespace {

struct Anchor {
    bool active = false;
    std::string folderText;
    FileDescriptor folder;
    // Why the folder could not be opened; every path below it fails with it.
    SystemStatus openError;
};

Anchor& anchor() {
    static Anchor current;
    return current;
}

// The rest of the path below the anchor's folder in POSIX form ("." for the
// folder itself), or nothing when the path does not lie below it.
std::optional<std::string> restBelowAnchor(const Anchor& current, std::string_view path) {
    if (!path.starts_with(current.folderText))
        return std::nullopt;
    std::string_view rest = path.substr(current.folderText.size());
    // A root after the folder text, or a drive after an empty one, names
    // another place. Below a folder a colon is part of a name (Linux allows
    // it), and such a path must not escape the anchor.
    const bool startsWithDrive =
        rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]));
    if (rest.starts_with('\\') || (current.folderText.empty() && startsWithDrive))
        return std::nullopt;
    if (rest.empty())
        return ".";
    std::string posixRest(rest);
    std::replace(posixRest.begin(), posixRest.end(), '\\', '/');
    return posixRest;
}

SystemResult<FileDescriptor> openBeneath(int folder, const std::string& rest, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = syscall(SYS_openat2, folder, rest.c_str(), &how, sizeof how);
        if (fd >= 0)
            return FileDescriptor(static_cast<int>(fd));
        // The kernel asks for a retry when a rename raced the lookup.
        if (errno != EAGAIN && errno != EINTR)
            return ErrnoStatus();
    }
}

} // namespace

SystemResult<FileDescriptor> OpenAnchored(std::string_view programPath, int flags) {
    const Anchor& current = anchor();
    if (current.active) {
        if (const std::optional<std::string> rest = restBelowAnchor(current, programPath)) {
            if (!current.folder)
                return current.openError;
            return openBeneath(current.folder.get(), *rest, flags);
        }
    }
    const std::optional<std::string> path = ToPosixPath(programPath);
    if (!path)
        return SystemStatus::FromErrno(ENOENT);
    FileDescriptor opened(open(path->c_str(), flags | O_CLOEXEC));
    if (!opened)
        return ErrnoStatus();
    return opened;
}

void AnchorPathsAt(std::string_view folderText) {
    Anchor& current = anchor();
    current.active = true;
    current.folderText = folderText;
    current.openError = {};
    const std::optional<std::string> folder = ToPosixPath(folderText);
    if (!folder) {
        current.openError = SystemStatus::FromErrno(ENOENT);
        return;
    }
    current.folder = FileDescriptor(
        open(folder->empty() ? "." : folder->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.folder)
        current.openError = ErrnoStatus();
}

void EndPathAnchor() {
    Anchor& current = anchor();
    current.active = false;
    current.folderText.clear();
    current.folder = FileDescriptor();
}

} // namespace tavelin::posix
