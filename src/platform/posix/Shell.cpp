#include "platform/Shell.h"

#include "platform/posix/DriveMapping.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tavelin {

namespace {

constexpr std::string_view kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

bool writableByOthers(const struct stat& status) {
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// For root, a program is run only from where no one else could have put it
// or could swap it: the file and its folder root's and writable by no one
// else, and every folder above root's and writable by no one else, or
// sticky, so that no one else can rename what root keeps there. Its path
// without links, which no one else can change either; nothing otherwise.
std::optional<std::string> pathOnlyRootControls(const std::string& candidate) {
    char* resolved = realpath(candidate.c_str(), nullptr);
    if (resolved == nullptr)
        return std::nullopt;
    const std::string file(resolved);
    std::free(resolved);
    struct stat status {};
    if (stat(file.c_str(), &status) != 0 || status.st_uid != 0 || writableByOthers(status))
        return std::nullopt;
    bool folderOfTheFile = true;
    for (std::string folder = file; folder.size() > 1; folderOfTheFile = false) {
        folder.resize(std::max<std::size_t>(folder.rfind('/'), 1));
        if (stat(folder.c_str(), &status) != 0 || status.st_uid != 0)
            return std::nullopt;
        if (writableByOthers(status) && (folderOfTheFile || !(status.st_mode & S_ISVTX)))
            return std::nullopt;
    }
    return file;
}

// The program's file, searched on PATH the way a shell would for a bare name,
// but only in folders named by a full path: an empty or relative entry would
// name whatever folder the program was started in.
std::optional<std::string> findProgram(std::string_view program) {
    if (program.empty())
        return std::nullopt;
    if (program.find('/') != std::string_view::npos) {
        std::string path(program);
        return isExecutableFile(path) ? std::optional(path) : std::nullopt;
    }
    const char* searchPath = std::getenv("PATH");
    std::string_view folders = searchPath ? searchPath : kDefaultSearchPath;
    const bool asRoot = geteuid() == 0;
    while (true) {
        const std::size_t end = folders.find(':');
        const std::string_view folder = folders.substr(0, end);
        if (folder.starts_with('/')) {
            std::string candidate(folder);
            candidate.append("/").append(program);
            if (isExecutableFile(candidate)) {
                if (!asRoot)
                    return candidate;
                if (std::optional<std::string> safe = pathOnlyRootControls(candidate))
                    return safe;
            }
        }
        if (end == std::string_view::npos)
            return std::nullopt;
        folders.remove_prefix(end + 1);
    }
}

std::vector<std::string> splitAtBlanks(std::string_view text) {
    std::vector<std::string> words;
    while (true) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return words;
        text.remove_prefix(start);
        const std::size_t end = text.find(' ');
        words.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return words;
        text.remove_prefix(end);
    }
}

bool isNotepad(std::string_view program) {
    constexpr std::string_view kNotepad = "notepad";
    return std::equal(
        program.begin(), program.end(), kNotepad.begin(), kNotepad.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Starts the program as the grandchild of a short-lived child, in a session of
// its own, so that it outlives the program and leaves no zombie behind.
void startDetached(const std::string& executable, std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    sigset_t noSignals;
    sigemptyset(&noSignals);

    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls from here on: the program may have
        // other threads (the window library's) whose locks were copied held.
        // First the program's descriptors go: none outlives this child, so
        // the log's lock is free again as soon as the run lets it go.
        close_range(3, ~0U, 0);
        setsid();
        if (fork() == 0) {
            sigprocmask(SIG_SETMASK, &noSignals, nullptr);
            // An ignored signal stays ignored across exec; the program gets
            // the default this one ignores.
            signal(SIGPIPE, SIG_DFL);
            const int devNull = open("/dev/null", O_RDONLY);
            if (devNull > STDIN_FILENO) {
                dup2(devNull, STDIN_FILENO);
                close(devNull);
            }
            execve(executable.c_str(), argv.data(), environ);
            _exit(127);
        }
        _exit(0);
    }
    if (child > 0) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace

void ShellOpen(std::string_view program, std::string_view parameters) {
    std::vector<std::string> arguments;
    std::string_view executableName = program;
    if (isNotepad(program)) {
        executableName = "xdg-open";
        const std::optional<std::string> document = ToPosixPath(parameters);
        if (!document)
            return;
        arguments = {std::string(executableName), *document};
    } else {
        arguments = splitAtBlanks(parameters);
        arguments.insert(arguments.begin(), std::string(program));
    }
    if (const std::optional<std::string> executable = findProgram(executableName))
        startDetached(*executable, std::move(arguments));
}

} // namespace tavelin
