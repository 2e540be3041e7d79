/*
 * Starts the built command-line program as a child process for tests and reads back what it
 * printed. Standard input comes from /dev/null, and standard output and error each go to a file in
 * a temporary folder. The constructor forks through start, Wait ends the wait after two minutes,
 * and Output and Errors read the two files. RunCli chains these for a run to its end. JsonNumber
 * picks numbers out of the program's JSON output by plain text search.
 */
#include "CliProcess.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

// The calling process's environment, which start copies for the child unless cleanEnvironment is
// set.
extern char** environ;

namespace tavelin::test {

namespace {

// A file that cannot be opened gives an empty string.
std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ChildProcess start(const std::vector<std::string>& arguments, const CliStart& how,
                   const std::filesystem::path& outputs) {
    // argv[0] is the program's own path, which execve runs as given, with no PATH search.
    std::vector<std::string> texts{TAVELIN_CLI};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings;
    if (!how.cleanEnvironment)
        for (char** setting = environ; *setting != nullptr; ++setting)
            settings.emplace_back(*setting);
    // The extra settings go after the inherited ones; with cleanEnvironment they are the child's
    // whole environment.
    settings.insert(settings.end(), how.settings.begin(), how.settings.end());
    std::vector<char*> environment;
    for (std::string& setting : settings)
        environment.push_back(setting.data());
    environment.push_back(nullptr);
    // Everything the child needs is built before fork, so between fork and execve the child only
    // makes system calls.
    const std::string out = (outputs / "out").string();
    const std::string err = (outputs / "err").string();

    const pid_t pid = fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // Standard input reads from /dev/null, so the program never waits for input. Any failure
        // to set up the three descriptors ends the child with 126.
        const int nothing = open("/dev/null", O_RDONLY);
        if (outFd < 0 || errFd < 0 || nothing < 0 || dup2(nothing, 0) < 0 || dup2(outFd, 1) < 0 ||
            dup2(errFd, 2) < 0)
            _exit(126);
        // Groups are dropped while the child is still root, before the user id. Once setresuid
        // gives up root, neither setgroups nor setresgid would be allowed.
        if (how.group &&
            (setgroups(0, nullptr) != 0 || setresgid(*how.group, *how.group, *how.group) != 0))
            _exit(126);
        if (how.user && setresuid(*how.user, *how.user, *how.user) != 0)
            _exit(126);
        // execve returns only on failure. So 127 here and 126 above stand apart from the statuses
        // 0 to 4 the program gives in the tests.
        execve(argv[0], argv.data(), environment.data());
        _exit(127);
    }
    return ChildProcess(pid);
}

} // namespace

// m_outputs is declared before m_process, so the temporary folder exists when its path reaches
// start.
CliProcess::CliProcess(const std::vector<std::string>& arguments, const CliStart& how)
    : m_process(start(arguments, how, m_outputs.path())) {}

int CliProcess::Wait() {
    // An empty result means two minutes passed. A status where WIFEXITED is false means a signal
    // ended the child, as with SIGKILL. Both give -1.
    const std::optional<int> status = m_process.WaitForEnd(std::chrono::minutes(2));
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::string CliProcess::Output() const {
    return readWhole(m_outputs.path() / "out");
}

std::string CliProcess::Errors() const {
    return readWhole(m_outputs.path() / "err");
}

CliOutcome RunCli(const std::vector<std::string>& arguments, const CliStart& how) {
    CliProcess process(arguments, how);
    const int status = process.Wait();
    return {status, process.Output(), process.Errors()};
}

std::optional<long long> JsonNumber(const std::string& json, const std::string& key,
                                    const std::string& after) {
    // With an empty after, the search for key starts at the beginning; otherwise it starts at the
    // first quoted after, and nothing is returned when after is absent. For after "files" and key
    // "checked", the text {"files":{"checked":5}} gives 5.
    std::size_t from = after.empty() ? 0 : json.find("\"" + after + "\"");
    if (from == std::string::npos)
        return std::nullopt;
    const std::string quoted = "\"" + key + "\":";
    const std::size_t at = json.find(quoted, from);
    if (at == std::string::npos)
        return std::nullopt;
    // std::stoll skips leading spaces and stops at the first non-digit, so "5}" gives 5. It throws
    // std::invalid_argument when no digit follows the colon.
    return std::stoll(json.substr(at + quoted.size()));
}

} // namespace tavelin::test
