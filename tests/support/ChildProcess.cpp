/*
 * Owns a child process by its pid, killing and reaping it on destruction unless WaitForEnd already
 * reaped it. WaitForEnd polls a process descriptor with a time limit and only then calls waitpid,
 * so it never blocks past the limit. Once reaped, m_pid is -1, and the destructor, Signal and
 * further waits then do nothing. StartProgram builds argv and an environment with the given
 * settings placed before the inherited variables, and hands the new pid to a ChildProcess.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

// The test's own environment, copied after the given settings.
extern char** environ;

namespace tavelin::test {

ChildProcess::~ChildProcess() {
    // A pid of zero or below means moved-from or already reaped, so there is nothing to kill.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    // Retrying on EINTR makes sure the killed child is reaped and does not stay a zombie.
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : m_pid(other.m_pid) {
    // The moved-from object gets -1 so its destructor leaves alone the child the new object now
    // owns.
    other.m_pid = -1;
}

void ChildProcess::Signal(int signal) const {
    if (m_pid > 0)
        kill(m_pid, signal);
}

std::optional<int> ChildProcess::WaitForEnd(std::chrono::milliseconds limit) {
    if (m_pid <= 0)
        return std::nullopt;
    // A descriptor of the process becomes readable when it ends.
    const int watch = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
    if (watch < 0)
        throw std::system_error(errno, std::generic_category(), "pidfd_open");
    pollfd ended{watch, POLLIN, 0};
    // poll returns 0 on timeout and below 0 on error; both give nullopt and leave the child owned
    // and unreaped.
    const int ready = poll(&ended, 1, static_cast<int>(limit.count()));
    close(watch);
    if (ready <= 0)
        return std::nullopt;
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // After reaping, the pid may be reused by another process, so it is forgotten.
    m_pid = -1;
    return status;
}

ChildProcess StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& settings) {
    // posix_spawn takes char* const*, hence the casts; the strings outlive the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (const std::string& setting : settings)
        environment.push_back(const_cast<char*>(setting.c_str()));
    for (char** variable = environ; *variable != nullptr; ++variable)
        environment.push_back(*variable);
    environment.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno.
    if (const int error =
            posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environment.data()))
        throw std::system_error(error, std::generic_category(), "start " + program);
    return ChildProcess(pid);
}

} // namespace tavelin::test
