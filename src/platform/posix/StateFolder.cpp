/*
 * Opens the folder where the program keeps its state, stepping down one component at a time with
 * openat and O_NOFOLLOW, so no link is followed. Root's path is TAVELIN_STATE_FOLDER when
 * absolute, else kRootStateFolder, and each folder from / down must be root's. A user's sits below
 * XDG_STATE_HOME or the home folder's .local/state, and every component opened below that must be
 * the user's. OpenStateFolder picks between the two by effective uid, then requires the folder
 * itself to belong to that user and be writable by no one else.
 */
#include "platform/posix/StateFolder.h"

#include "platform/ProgramErrors.h"
#include "platform/posix/ErrnoStatus.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavelin::posix {

namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

// HOME when it is absolute, else the password entry for the effective uid. An entry that does not
// fit the 16384-byte buffer, or a relative home, gives an empty text.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// Empty parts are skipped: "/a//b/" gives "a" and "b".
std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> components;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// Opens name in folder as a folder, without following a link, making it
// first when asked and missing.
SystemResult<FileDescriptor> openComponent(int folder, const std::string& name, bool create) {
    // A path from the environment could hold these, and they would lead out of the folder.
    if (name == "." || name == "..")
        return SystemStatus::Failure(kErrorStateFolderRefused);
    // EEXIST is accepted: the openat below then decides whether what exists is a folder.
    if (create && mkdirat(folder, name.c_str(), 0700) != 0 && errno != EEXIST)
        return ErrnoStatus();
    FileDescriptor opened(
        openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // ELOOP, which O_NOFOLLOW gives for a link, and ENOTDIR both count as refusal.
    if (!opened)
        return errno == ELOOP || errno == ENOTDIR ? SystemStatus::Failure(kErrorStateFolderRefused)
                                                  : ErrnoStatus();
    return opened;
}

SystemResult<struct stat> statusOf(const FileDescriptor& folder) {
    struct stat status {};
    if (fstat(folder.get(), &status) != 0)
        return ErrnoStatus();
    return status;
}

// Root's folder: a path that no one but root can change, from / down.
SystemResult<FileDescriptor> openRootStateFolder(StateFolderUse use) {
    const char* chosen = std::getenv("TAVELIN_STATE_FOLDER");
    const std::string path = chosen && chosen[0] == '/' ? chosen : kRootStateFolder;
    const std::vector<std::string> components = componentsOf(path);
    FileDescriptor folder(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return ErrnoStatus();
    // Each folder is checked before the next is opened below it. Only the last component is made
    // when missing; a missing folder higher up fails with openat's errno.
    for (std::size_t at = 0; at < components.size(); ++at) {
        const bool last = at + 1 == components.size();
        SystemResult<struct stat> above = statusOf(folder);
        if (!above.Succeeded())
            return above.Status();
        // Others may add names to a sticky folder, but not move root's away.
        if (above.Value().st_uid != 0 ||
            ((above.Value().st_mode & kOthersWrite) != 0 && !(above.Value().st_mode & S_ISVTX)))
            return SystemStatus::Failure(kErrorStateFolderRefused);
        SystemResult<FileDescriptor> below = openComponent(
            folder.get(), components[at], last && use == StateFolderUse::CreateIfMissing);
        if (!below.Succeeded())
            return below.Status();
        folder = std::move(below).Value();
    }
    return folder;
}

// A user's folder: what the user named is taken as named; below it, every
// component is the user's own.
SystemResult<FileDescriptor> openUserStateFolder(StateFolderUse use) {
    std::string base;
    std::vector<std::string> below;
    // Only an absolute XDG_STATE_HOME is used.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
        // The part of the path that exists is the user's choice; what is
        // missing of it is made here.
        const std::vector<std::string> components = componentsOf(state);
        base.assign(1, '/');
        std::size_t existing = 0;
        // The longest prefix that exists becomes the base: for "/home/u/st/x" with only /home/u
        // present, base is "/home/u" and "st", "x" are made below it.
        for (; existing < components.size(); ++existing) {
            std::string next = base;
            // Keeps a base of "/" from gaining a second slash.
            if (next.back() != '/')
                next.push_back('/');
            next.append(components[existing]);
            struct stat status {};
            if (stat(next.c_str(), &status) != 0)
                break;
            base = std::move(next);
        }
        below.assign(components.begin() + static_cast<std::ptrdiff_t>(existing), components.end());
    } else {
        base = homeFolder();
        if (base.empty())
            return SystemStatus::FromErrno(ENOENT);
        below = {".local", "state"};
    }
    below.emplace_back("tavelin");
    FileDescriptor folder(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return ErrnoStatus();
    for (const std::string& name : below) {
        SystemResult<FileDescriptor> opened =
            openComponent(folder.get(), name, use == StateFolderUse::CreateIfMissing);
        if (!opened.Succeeded())
            return opened.Status();
        folder = std::move(opened).Value();
        const SystemResult<struct stat> status = statusOf(folder);
        if (!status.Succeeded())
            return status.Status();
        // Applies to every component opened below the base, ".local" and "state" included.
        if (status.Value().st_uid != geteuid())
            return SystemStatus::Failure(kErrorStateFolderRefused);
    }
    return folder;
}

} // namespace

SystemResult<FileDescriptor> OpenStateFolder(StateFolderUse use) {
    SystemResult<FileDescriptor> opened =
        geteuid() == 0 ? openRootStateFolder(use) : openUserStateFolder(use);
    if (!opened.Succeeded())
        return opened;
    const SystemResult<struct stat> status = statusOf(opened.Value());
    if (!status.Succeeded())
        return status.Status();
    // Root's folder goes through this check too: it must be the effective user's and writable by
    // neither group nor others.
    if (status.Value().st_uid != geteuid() || (status.Value().st_mode & kOthersWrite) != 0)
        return SystemStatus::Failure(kErrorStateFolderRefused);
    return opened;
}

} // namespace tavelin::posix
