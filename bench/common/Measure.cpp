/*
 * Runs child programs through posix_spawnp with their standard output sent to a given descriptor,
 * either timing them with a steady clock or collecting what they print. It also turns series of
 * timings into min/median/max spreads and prints comparisons and verdicts. start and waitFor are
 * shared by SecondsToRun and OutputOf: start spawns, and waitFor reaps the child and throws unless
 * it exited with status 0. The printing functions flush stdout after writing, so their lines come
 * out in order even when the output is piped.
 */
#include "Measure.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavelin::bench {

namespace {

// Starts the command with its output going to outputFd; gives its process.
pid_t start(const std::vector<std::string>& command, int outputFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dup2 copy onto stdout survives exec, while the caller's O_CLOEXEC descriptors are closed
    // in the child.
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    // The argument vector for posix_spawnp must end with a null pointer; the pointers stay valid
    // because command outlives the call.
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int code =
        posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number rather than setting errno, hence strerror(code).
    if (code != 0)
        throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(code));
    return child;
}

void waitFor(pid_t child, const std::vector<std::string>& command) {
    int status = 0;
    // Retries waitpid when a signal interrupts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal counts as a failure, as does any nonzero exit status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string text;
        for (const std::string& argument : command)
            text += argument + " ";
        throw std::runtime_error("failed: " + text);
    }
}

} // namespace

// values is taken by copy, so sorting leaves the caller's figures alone. For example, {3, 1, 2, 4}
// sorts to {1, 2, 3, 4}, middle is 2, and the even count gives median (2 + 3) / 2 = 2.5, so the
// result is {1, 2.5, 4}. An empty set gives all zeros.
Spread SpreadOf(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    const double median =
        values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {values.front(), median, values.back()};
}

double SecondsToRun(const std::vector<std::string>& command) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The clock starts before the spawn, so the cost of starting the process is part of the
    // figure.
    const auto begin = std::chrono::steady_clock::now();
    const pid_t child = start(command, null);
    ::close(null);
    waitFor(child, command);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

std::string OutputOf(const std::vector<std::string>& command) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = start(command, pipeFds[1]);
    ::close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t length;
    // Everything is read before waiting, so the child cannot block on a full pipe while the parent
    // waits for it.
    while ((length = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(length));
    ::close(pipeFds[0]);
    waitFor(child, command);
    return output;
}

void DropCaches() {
    ::sync();
    std::ofstream caches("/proc/sys/vm/drop_caches");
    caches << "3\n";
    caches.flush();
    // A failed open or write shows up in the stream's state after the flush.
    if (!caches)
        throw std::runtime_error("cannot drop the caches (root is needed)");
}

std::string LoadAverages() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

Spread PrintComparison(const std::string& what, const std::string& firstName,
                       const std::vector<double>& first, const std::string& secondName,
                       const std::vector<double>& second) {
    std::vector<double> ratios;
    // Round i of first is paired with round i of second. Extra rounds on the longer side stay out
    // of the ratios but still count in that side's own spread: first {2, 4} and second {1, 2, 3}
    // give ratios {2, 2}.
    for (std::size_t i = 0; i < first.size() && i < second.size(); ++i)
        ratios.push_back(first[i] / second[i]);
    const Spread a = SpreadOf(first);
    const Spread b = SpreadOf(second);
    const Spread r = SpreadOf(ratios);
    std::printf("%s, %zu rounds (min / median / max):\n", what.c_str(), ratios.size());
    std::printf("  %-34s %8.3f / %8.3f / %8.3f s\n", firstName.c_str(), a.min, a.median, a.max);
    std::printf("  %-34s %8.3f / %8.3f / %8.3f s\n", secondName.c_str(), b.min, b.median, b.max);
    std::printf("  %-34s %8.3f / %8.3f / %8.3f\n", "ratio, round by round", r.min, r.median, r.max);
    std::fflush(stdout);
    return r;
}

bool Verdict(const std::string& what, double median, double target) {
    // Lower is better: a median of 0.95 against a target of 1.0 is met.
    const bool met = median <= target;
    std::printf("  %s: median %.3f, target at most %.2f: %s\n", what.c_str(), median, target,
                met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

int FinalVerdict(bool met) {
    std::printf("\n%s (load after: %s)\n", met ? "Every target met." : "A target was missed.",
                LoadAverages().c_str());
    return met ? 0 : 1;
}

} // namespace tavelin::bench
