// The unprivileged attacker of the attack tests, started as user nobody. It
// changes names in folders that user may write while a run goes on:
//   exchange A B                  swaps the two names once
//   exchange-loop A B [C D ...]   swaps each pair of names, round after round
//   plant-link-loop TARGET NAME   puts a symbolic link to TARGET at NAME,
//                                 round after round
//   write FILE TEXT               creates FILE holding TEXT
//   folder FOLDER                 creates FOLDER
//   mode FILE OCTAL               sets the permission bits of FILE
// A loop prints "ready" once its first round has succeeded and runs until
// SIGTERM, then prints the number of rounds it made. Exit status 0, or 1 with
// the reason on standard error.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "attacker: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

bool exchange(const char* first, const char* second) {
    return renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE) == 0;
}

// Runs round until SIGTERM; round returns false with errno set when it failed.
template <typename Round> int loop(Round round, const std::string& what) {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigaction(SIGTERM, &action, nullptr);
    long rounds = 0;
    while (!stopRequested) {
        if (!round())
            return fail(what);
        if (++rounds == 1) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
    std::printf("%ld\n", rounds);
    return 0;
}

int exchangeLoop(const std::vector<std::string>& names) {
    if (names.empty() || names.size() % 2 != 0) {
        errno = EINVAL;
        return fail("exchange-loop needs pairs of names");
    }
    return loop(
        [&] {
            for (std::size_t at = 0; at < names.size(); at += 2)
                if (!exchange(names[at].c_str(), names[at + 1].c_str()))
                    return false;
            return true;
        },
        "exchange " + names[0] + " " + names[1]);
}

// The link is made under a name of its own and renamed over NAME, so that
// NAME is never missing: the program always finds a link or its own file.
int plantLinkLoop(const std::string& target, const std::string& name) {
    const std::string planted = name + ".planted";
    return loop(
        [&] {
            return symlink(target.c_str(), planted.c_str()) == 0 &&
                   rename(planted.c_str(), name.c_str()) == 0;
        },
        "plant a link at " + name);
}

int writeFile(const std::string& file, const std::string& text) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("create " + file);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written ? 0 : fail("write " + file);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string command = arguments.empty() ? "" : arguments[0];
    const std::size_t operands = arguments.size() - (arguments.empty() ? 0 : 1);
    if (command == "exchange" && operands == 2)
        return exchange(argv[2], argv[3]) ? 0 : fail("exchange");
    if (command == "exchange-loop")
        return exchangeLoop({arguments.begin() + 1, arguments.end()});
    if (command == "plant-link-loop" && operands == 2)
        return plantLinkLoop(arguments[1], arguments[2]);
    if (command == "write" && operands == 2)
        return writeFile(arguments[1], arguments[2]);
    if (command == "folder" && operands == 1)
        return mkdir(argv[2], 0755) == 0 ? 0 : fail("folder " + arguments[1]);
    if (command == "mode" && operands == 2)
        return chmod(argv[2], static_cast<mode_t>(std::stoul(arguments[2], nullptr, 8))) == 0
                   ? 0
                   : fail("mode " + arguments[1]);
    std::fprintf(stderr, "attacker: unknown command\n");
    return 1;
}
