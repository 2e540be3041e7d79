#include "platform/posix/StateFolder.h"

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

std::string stateFolderPath() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/tavelin";
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.local/state/tavelin";
}

// Creates the folder and those above it that are missing, private to the user.
void createFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    mkdir(path.c_str(), 0700);
}

} // namespace

SystemResult<FileDescriptor> OpenStateFolder(StateFolderUse use) {
    const std::string path = stateFolderPath();
    if (path.empty())
        return SystemStatus::FromErrno(ENOENT);
    if (use == StateFolderUse::CreateIfMissing)
        createFolders(path);
    FileDescriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return ErrnoStatus();
    struct stat status {};
    if (fstat(folder.get(), &status) != 0)
        return ErrnoStatus();
    if (status.st_uid != geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return SystemStatus::FromErrno(EPERM);
    return folder;
}

} // namespace tavelin::posix
