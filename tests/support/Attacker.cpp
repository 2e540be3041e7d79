/*
 * Runs a helper program under setpriv as the unprivileged user and group 65534 with its
 * supplementary groups cleared, and prepares file entries so that this user owns them or can reach
 * them. A one-shot command runs to its end through RunCollectingOutput. A loop object spawns the
 * command with stdout and stderr on one pipe and waits until it writes ready. Stop then sends
 * SIGTERM, reads the rest of the output and parses the round count from it.
 */
#include "Attacker.h"

#include "RunCollectingOutput.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace tavelin::test {

namespace {

// How long the attacker may take to start its loop or to end it.
constexpr auto kWaitLimit = std::chrono::seconds(10);

// setpriv sets both the real and effective user and group IDs before it starts the program, and
// the caller's arguments follow the program path.
std::vector<std::string> asAttacker(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"setpriv", "--reuid=" + std::to_string(kAttackerUser),
                                        "--regid=" + std::to_string(kAttackerGroup),
                                        "--clear-groups", TAVELIN_ATTACKER};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// What the attacker writes until it closes its output, or until the output
// holds the wanted text, for at most the wait limit.
std::string readUntil(int fd, std::string_view wanted, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string output;
    // An empty wanted text never matches, so the loop then reads until end of output, a read error
    // or the deadline.
    while (wanted.empty() || output.find(wanted) == std::string::npos) {
        // The remaining time is recomputed each round, so repeated reads cannot stretch past the
        // deadline; a poll that times out returns 0 and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) == 0)
            break;
        char buffer[4096];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried, while 0 means every writer has closed the
        // pipe.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(count));
    }
    return output;
}

} // namespace

void GiveToAttacker(const std::filesystem::path& entry) {
    // lchown changes a symlink itself, not its target, so a link can be handed over without
    // touching what it points to.
    if (lchown(entry.c_str(), kAttackerUser, kAttackerGroup) != 0)
        throw std::system_error(errno, std::generic_category(), "lchown " + entry.string());
}

void LetAttackerReach(const std::filesystem::path& entry) {
    // Walks from the parent up to the root, adding the others' search bit only where it is missing
    // and keeping all other mode bits, including setuid, setgid and sticky (07777).
    for (std::filesystem::path folder = entry.parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        struct stat status {};
        if (stat(folder.c_str(), &status) == 0 && !(status.st_mode & S_IXOTH))
            chmod(folder.c_str(), (status.st_mode & 07777) | S_IXOTH);
        // The root's parent_path is the root itself, so without this break the loop would never
        // end.
        if (folder == folder.root_path())
            break;
    }
}

std::string AttackOnce(const std::vector<std::string>& arguments) {
    std::string output;
    const int status = RunCollectingOutput(asAttacker(arguments), output);
    // Success gives an empty string, so callers can compare it with empty and print the text
    // otherwise.
    return status == 0 ? std::string() : "status " + std::to_string(status) + ": " + output;
}

AttackLoop::AttackLoop(const std::vector<std::string>& arguments) {
    int ends[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except through the dup2 actions, whose new
    // descriptors do not inherit close-on-exec.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    m_output = ends[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    const std::vector<std::string> command = asAttacker(arguments);
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawnError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so the child's exit shows up as end of file on m_output.
    close(ends[1]);
    if (spawnError != 0) {
        close(m_output);
        throw std::system_error(spawnError, std::generic_category(), "start the attacker");
    }
    m_process.emplace(pid);
    const std::string output = readUntil(m_output, "ready\n", kWaitLimit);
    // The first text must be exactly ready and a newline; a timeout, other text, or extra output
    // arriving in the same read all count as a failed start.
    if (output != "ready\n") {
        // The ChildProcess is released here because ~AttackLoop does not run when the constructor
        // throws.
        m_process.reset();
        close(m_output);
        throw std::runtime_error("the attacker's loop did not start: " + output);
    }
}

AttackLoop::~AttackLoop() {
    m_process.reset();
    close(m_output);
}

long AttackLoop::Stop() {
    m_process->Signal(SIGTERM);
    // Reads everything printed until the output closes, then waits for the exit; the status must
    // be a normal exit with code 0, and the output must not be empty.
    const std::string output = readUntil(m_output, {}, kWaitLimit);
    const std::optional<int> status = m_process->WaitForEnd(kWaitLimit);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0 || output.empty())
        throw std::runtime_error("the attacker's loop failed: " + output);
    // std::stol reads the leading round count and throws std::invalid_argument when the output
    // does not start with a number.
    return std::stol(output);
}

} // namespace tavelin::test
