#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavelin::test {

// How the command-line program is started.
struct CliStart {
    // NAME=value settings added to the test's environment (or, with
    // cleanEnvironment, the whole of it).
    std::vector<std::string> settings;
    bool cleanEnvironment = false;
    // Run as this user and group instead of root.
    std::optional<uid_t> user;
    std::optional<gid_t> group;
};

// The real tavelin-cli started with its standard output and error each
// going to a file of its own.
class CliProcess {
public:
    CliProcess(const std::vector<std::string>& arguments, const CliStart& start = {});

    pid_t Pid() const noexcept { return m_process.Pid(); }
    void Signal(int signal) const { m_process.Signal(signal); }
    // Waits for the end (two minutes at most); the exit status, or -1 when
    // the program did not exit by itself.
    int Wait();
    std::string Output() const;
    std::string Errors() const;

private:
    TempDir m_outputs;
    ChildProcess m_process;
};

// What a finished run of tavelin-cli came to.
struct CliOutcome {
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs tavelin-cli to its end.
CliOutcome RunCli(const std::vector<std::string>& arguments, const CliStart& start = {});

// The number that follows "key": in a JSON text, the first such key found
// after the text after; nothing when there is none.
std::optional<long long> JsonNumber(const std::string& json, const std::string& key,
                                    const std::string& after = "");

} // namespace tavelin::test
