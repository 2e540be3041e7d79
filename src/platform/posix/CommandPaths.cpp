/*
 * Handles command-line paths on Linux. Typed paths become program syntax through FromPosixPath,
 * and program paths go back to native form. It also finds the default log folder. For root that is
 * a fixed folder under /var/log, kept only if its owner and write bits pass the check. For anyone
 * else it is the user's state folder. Either way the folder comes back in program syntax, ending
 * in a backslash.
 */
#include "platform/CommandPaths.h"

#include "platform/ProgramErrors.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/ErrnoStatus.h"
#include "platform/posix/FileDescriptor.h"
#include "platform/posix/LinkText.h"
#include "platform/posix/StateFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {

namespace {

constexpr char kRootLogFolder[] = "/var/log/tavelin";

// Only a letter and a colon count: "C:\x" and "c:" pass through unchanged, while "1:" or "C" do
// not.
bool isWindowsSyntax(std::string_view typed) {
    return typed.size() >= 2 && typed[1] == ':' &&
           ((typed[0] >= 'A' && typed[0] <= 'Z') || (typed[0] >= 'a' && typed[0] <= 'z'));
}

std::string withSeparator(std::string programPath) {
    if (!programPath.ends_with('\\'))
        programPath.push_back('\\');
    return programPath;
}

// Root's log folder: made for root alone where missing; kept only while it
// is root's own, no link, and writable by no one else.
SystemResult<posix::FileDescriptor> openRootLogFolder() {
    // An existing folder is accepted here and checked below; the 0700 mode applies only when mkdir
    // creates it.
    if (mkdir(kRootLogFolder, 0700) != 0 && errno != EEXIST)
        return posix::ErrnoStatus();
    posix::FileDescriptor folder(
        open(kRootLogFolder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A link or non-folder at the path fails with ELOOP or ENOTDIR, both reported as
    // kErrorStateFolderRefused.
    if (!folder)
        return errno == ELOOP || errno == ENOTDIR ? SystemStatus::Failure(kErrorStateFolderRefused)
                                                  : posix::ErrnoStatus();
    struct stat status {};
    if (fstat(folder.get(), &status) != 0)
        return posix::ErrnoStatus();
    // The folder is refused if root does not own it or if group or others may write to it, even
    // one made earlier.
    if (status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return SystemStatus::Failure(kErrorStateFolderRefused);
    return folder;
}

} // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    // argv[0] is left out; an argc of 0 or 1 gives an empty list.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::optional<std::string> ProgramPathOf(std::string_view typed) {
    if (typed.empty())
        return std::nullopt;
    if (isWindowsSyntax(typed))
        return std::string(typed);
    std::string absolute;
    // A relative path is joined to the working folder: "logs" in /home/u becomes "/home/u/logs"
    // before conversion.
    if (!typed.starts_with('/')) {
        char* current = getcwd(nullptr, 0);
        if (current == nullptr)
            return std::nullopt;
        absolute = current;
        free(current);
        if (!absolute.ends_with('/'))
            absolute.push_back('/');
    }
    absolute.append(typed);
    return FromPosixPath(absolute);
}

std::string NativePathOf(std::string_view programPath) {
    return ToPosixPath(programPath).value_or(std::string(programPath));
}

SystemResult<std::string> DefaultLogFolder() {
    const SystemResult<posix::FileDescriptor> folder =
        geteuid() == 0 ? openRootLogFolder()
                       : posix::OpenStateFolder(posix::StateFolderUse::CreateIfMissing);
    if (!folder.Succeeded())
        return folder.Status();
    const std::optional<std::string> programPath =
        FromPosixPath(posix::PathOfFolder(folder.Value()));
    // A folder with no program-syntax form is reported as ENOENT.
    if (!programPath)
        return SystemStatus::FromErrno(ENOENT);
    return withSeparator(*programPath);
}

} // namespace tavelin
