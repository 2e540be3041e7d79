#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavelin::test {

// A child process of the test's, killed and waited for when the object ends
// if it has not been waited for by then, so that a failing test leaves no
// process behind.
class ChildProcess {
public:
    // Takes charge of a child that fork or posix_spawn started.
    explicit ChildProcess(pid_t pid) noexcept : m_pid(pid) {}
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const noexcept { return m_pid; }
    void Signal(int signal) const;

    // Waits at most limit for the child to end; its wait status (waitpid's),
    // or nothing while it still runs.
    std::optional<int> WaitForEnd(std::chrono::milliseconds limit);

private:
    pid_t m_pid;
};

// Starts the program (a path) with these arguments after its name, and with
// the environment of the test plus the given NAME=value settings.
ChildProcess StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& settings);

} // namespace tavelin::test
