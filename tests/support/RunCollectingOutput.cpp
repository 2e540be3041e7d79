/*
 * Starts a program through posix_spawnp with its standard output and error both sent into one
 * pipe, reads that pipe to end of file, then waits for the child and returns its exit status. Pipe
 * and SpawnActions close the descriptors and destroy the file actions on every return, early ones
 * included. The parent must close its own write end before reading, or the read would never see
 * end of file.
 */
#include "RunCollectingOutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavelin::test {

namespace {

class Pipe {
public:
    Pipe() {
        // O_CLOEXEC keeps both ends out of the child after exec. The copies dup2 makes on
        // descriptors 1 and 2 are not close-on-exec, so only those reach the program. On failure
        // both ends become -1, which valid() reports.
        if (pipe2(m_ends, O_CLOEXEC) != 0)
            m_ends[0] = m_ends[1] = -1;
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool valid() const { return m_ends[0] >= 0; }
    int readEnd() const { return m_ends[0]; }
    int writeEnd() const { return m_ends[1]; }
    void closeRead() { closeEnd(m_ends[0]); }
    void closeWrite() { closeEnd(m_ends[1]); }

private:
    static void closeEnd(int& fd) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    int m_ends[2];
};

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

} // namespace

int RunCollectingOutput(const std::vector<std::string>& arguments, std::string& output) {
    output.clear();
    Pipe pipe;
    if (!pipe.valid() || arguments.empty()) {
        output = "cannot start " + (arguments.empty() ? std::string("nothing") : arguments[0]);
        return -1;
    }
    SpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), pipe.writeEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), pipe.writeEnd(), STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    const int spawnError =
        posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), environ);
    // This is closed even when the spawn failed, and before reading. While the parent still holds
    // a write end, the pipe never reaches end of file and read blocks forever.
    pipe.closeWrite();
    if (spawnError != 0) {
        output = arguments[0] + ": " + std::strerror(spawnError);
        return -1;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(pipe.readEnd(), buffer, sizeof buffer);
        if (count > 0)
            output.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1, the same value as a program that could not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace tavelin::test
