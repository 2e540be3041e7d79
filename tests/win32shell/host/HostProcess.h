#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavelin::test {

// Where a program's standard error goes: to the test's own, where a failing
// test shows it, or to a file that the test reads.
enum class StandardError { Shown, Kept };

// A program of the host started by the test, found on PATH, with variables
// added to the test's environment; its standard output goes to a file. A
// program still running when the object ends is killed, so that no test
// leaves one behind.
class HostProcess {
public:
    HostProcess(const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment = {},
                const std::filesystem::path& workingFolder = {},
                StandardError errors = StandardError::Shown);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Its exit code once it has ended, waiting up to the limit; nothing when
    // it is still running then, or when a signal ended it.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    bool Running();
    // Ends it at once, as a kill from outside does, and waits for its end.
    void Kill();
    // What it wrote to its standard output so far.
    std::string Output() const;
    // What it wrote to its standard error so far, when that is kept.
    std::string Errors() const;

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::filesystem::path m_output;
    std::filesystem::path m_errors;
};

struct Finished {
    int exitCode;
    std::string output;
};

// Runs the program to its end, for at most the limit, and returns its exit
// code and what it wrote to its standard output; throws when it runs too long.
Finished RunToEnd(const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment = {},
                  std::chrono::milliseconds limit = std::chrono::seconds(60));

// Waits until the condition holds, trying every 50 ms, for at most the limit.
template <typename Condition> bool WaitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        struct timespec pause {
            0, 50'000'000
        };
        nanosleep(&pause, nullptr);
    }
}

} // namespace tavelin::test
