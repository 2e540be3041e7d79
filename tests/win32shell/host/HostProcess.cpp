/*
 * Starts a host program with posix_spawnp and tracks its end. Its standard output goes to a fresh
 * temporary file, and so does its standard error when that is kept; its input comes from
 * /dev/null. Running polls waitpid without blocking and stores the raw status in m_status once the
 * child is reaped. Kill, WaitForExit and the destructor check that stored status, so the child is
 * reaped once. Output and Errors read the files whole whenever called. The destructor kills a
 * child that is still running and removes the files.
 */
#include "HostProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <time.h>
#include <unistd.h>

// environ is this process's own environment, which becomes the base of the child's environment.
extern char** environ;

namespace tavelin::test {

namespace {

// mkstemp creates an empty file whose name replaces XXXXXX. The descriptor is closed at once
// because only the path is needed: the child reopens the file for writing.
std::filesystem::path newOutputFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tavelin-output.XXXXXX").string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category(), "mkstemp");
    close(descriptor);
    return pattern;
}

// Spawn's file actions, released whatever happens.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

} // namespace

HostProcess::HostProcess(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         const std::filesystem::path& workingFolder, StandardError errors)
    : m_output(newOutputFile()),
      m_errors(errors == StandardError::Kept ? newOutputFile() : std::filesystem::path()) {
    std::vector<std::string> variables;
    // A parent variable is kept unless its name, the text before the first '=', is among the given
    // ones. So {"PATH", "/x"} replaces the parent's PATH instead of adding a second one.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (!environment.contains(variable.substr(0, variable.find('='))))
            variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    // The argv entries point into the arguments strings, which must stay alive until posix_spawnp
    // has returned.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // Both arrays end with a null entry, as posix_spawnp requires.
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    FileActions actions;
    // No O_TRUNC is needed because mkstemp has just made the file empty.
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, m_output.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!m_errors.empty())
        posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, m_errors.c_str(), O_WRONLY,
                                         0);
    // An empty working folder leaves the child in the test's own working folder.
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(actions.get(), workingFolder.c_str());
    // posix_spawnp searches PATH for argv[0] and returns an error number rather than setting
    // errno.
    const int error =
        posix_spawnp(&m_pid, argv[0], actions.get(), nullptr, argv.data(), envp.data());
    if (error != 0) {
        // The files are removed here because a throwing constructor never reaches the destructor.
        std::filesystem::remove(m_output);
        if (!m_errors.empty())
            std::filesystem::remove(m_errors);
        throw std::system_error(error, std::generic_category(), "cannot start " + arguments[0]);
    }
}

HostProcess::~HostProcess() {
    // Running reaps a child that has already ended, so only a live child is killed. It is then
    // waited for so it leaves no zombie behind.
    if (Running()) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    // The error_code overloads keep the destructor from throwing when a file is already gone.
    std::error_code ignored;
    std::filesystem::remove(m_output, ignored);
    if (!m_errors.empty())
        std::filesystem::remove(m_errors, ignored);
}

void HostProcess::Kill() {
    // A stored status means the child has already been reaped, so there is nothing left to kill.
    if (m_status)
        return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_status = status;
}

bool HostProcess::Running() {
    if (m_status)
        return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs; any result other than the pid counts
    // as still running.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_status = status;
        return false;
    }
    return true;
}

std::optional<int> HostProcess::WaitForExit(std::chrono::milliseconds limit) {
    // WaitUntil calls Running every 50 ms, and Running stores m_status as soon as the child has
    // ended.
    if (!WaitUntil([this] { return !Running(); }, limit))
        return std::nullopt;
    // A child ended by a signal, for example after Kill, gives nothing, just as a timeout does.
    if (!WIFEXITED(*m_status))
        return std::nullopt;
    return WEXITSTATUS(*m_status);
}

namespace {

// Reads the file as raw bytes; a file that cannot be opened gives an empty string.
std::string contentOf(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

} // namespace

std::string HostProcess::Output() const {
    return contentOf(m_output);
}

std::string HostProcess::Errors() const {
    return m_errors.empty() ? std::string() : contentOf(m_errors);
}

Finished RunToEnd(const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment,
                  std::chrono::milliseconds limit) {
    // Standard error keeps its default, Shown, so it goes to the test's own stream.
    HostProcess process(arguments, environment);
    const std::optional<int> code = process.WaitForExit(limit);
    if (!code)
        throw std::runtime_error(arguments[0] + " did not end in time");
    // The output is read before the process object ends and its destructor removes the file.
    return {*code, process.Output()};
}

} // namespace tavelin::test
