/*
 * Builds a small root folder and runs a program chrooted in it from a forked child. Before the
 * chroot, the child takes a mount namespace of its own, binds /usr, /etc and /dev into the root
 * and mounts /proc there. The parent collects the child's standard error through a close-on-exec
 * pipe until it reaches end of file or a single two-minute deadline passes, then waits for the
 * rest of that time. The ChildProcess kills and reaps a child still running when StartConfined
 * returns.
 */
#include "ConfinedStart.h"

#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tavelin::test {

namespace fs = std::filesystem;

namespace {

// One deadline covers both reading the error output and waiting for the end.
constexpr auto kEndLimit = std::chrono::minutes(2);
const char* const kBoundFolders[] = {"usr", "etc", "dev"};

// Runs in the child: never returns.
[[noreturn]] void enterRootAndStart(const fs::path& root, const std::string& program,
                                    char* const* argv, char* const* environment, int errorOut) {
    // Making every mount under "/" private first keeps the bind mounts that follow from
    // propagating into the test's own namespace.
    bool mounted = unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    // Each mount is tried only while all before it succeeded; any failure leaves mounted false and
    // leads to the error report.
    for (const char* folder : kBoundFolders)
        mounted = mounted && mount(("/" + std::string(folder)).c_str(), (root / folder).c_str(),
                                   nullptr, MS_BIND | MS_REC, nullptr) == 0;
    mounted = mounted && mount("proc", (root / "proc").c_str(), "proc", 0, nullptr) == 0;
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If any step fails, execve is skipped; execve returns only on failure, so both paths report
    // errno from the last failing call.
    if (mounted && nowhere >= 0 && chroot(root.c_str()) == 0 && chdir("/") == 0 &&
        dup2(nowhere, STDOUT_FILENO) >= 0 && dup2(errorOut, STDERR_FILENO) >= 0)
        execve(program.c_str(), argv, environment);
    const std::string reason = "cannot start " + program + ": " + std::strerror(errno) + "\n";
    [[maybe_unused]] const ssize_t written = write(errorOut, reason.data(), reason.size());
    // _exit leaves the process without running destructors or exit handlers of the state copied
    // from the parent.
    _exit(127);
}

} // namespace

ConfinedEnd StartConfined(const fs::path& root, const std::string& program,
                          const std::vector<std::string>& arguments) {
    // create_directories does nothing for folders that exist, so one root can be used for several
    // starts.
    for (const char* folder : {"usr", "etc", "dev", "proc", "root", "var/cache/fontconfig"})
        fs::create_directories(root / folder);
    fs::permissions(root / "root", fs::perms::owner_all);
    fs::create_directories(root / "tmp");
    // Gives the whole world write access plus the sticky bit, like a system's /tmp (mode 1777).
    fs::permissions(root / "tmp", fs::perms::all | fs::perms::sticky_bit);
    for (const char* link : {"bin", "lib", "lib64", "sbin"})
        if (!fs::is_symlink(root / link))
            fs::create_symlink("usr/" + std::string(link), root / link);

    // Owned copies give argv the non-const char* that execve takes.
    std::vector<std::string> texts = {program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::string path = "PATH=/usr/bin:/bin";
    std::string home = "HOME=/root";
    char* const environment[] = {path.data(), home.data(), nullptr};

    int ends[2];
    // Both ends are close-on-exec; dup2 clears the flag only on the program's standard error, so
    // that is the one write end the program keeps.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0)
        enterRootAndStart(root, program, argv.data(), environment, ends[1]);
    // Without closing its own write end, the parent would never read end of file.
    close(ends[1]);
    // From here on, any exception or return kills and reaps the child.
    ChildProcess child(pid);

    ConfinedEnd end;
    const auto deadline = std::chrono::steady_clock::now() + kEndLimit;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd output{ends[0], POLLIN, 0};
        // A timed-out or failed poll ends reading; the final wait then uses whatever time is left.
        if (left.count() <= 0 || poll(&output, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t count = read(ends[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // Zero bytes means every write end is closed, normally because the program ended.
        if (count <= 0)
            break;
        end.standardError.append(buffer, static_cast<std::size_t>(count));
    }
    close(ends[0]);
    // Clamped at zero, so a deadline that has passed only checks whether the child has ended,
    // without waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const std::optional<int> status =
        child.WaitForEnd(std::max(left, std::chrono::milliseconds(0)));
    // -1 marks a child that did not end; the ChildProcess destructor kills it on return.
    end.status = status ? *status : -1;
    if (!status)
        end.standardError += "(still running after two minutes: killed)";
    return end;
}

} // namespace tavelin::test
