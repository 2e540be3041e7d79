// The unprivileged attacker of the attack tests, started as user nobody. It
// changes names in folders that user may write while a run goes on:
//   exchange A B                  swaps the two names once
//   exchange-loop A B [C D ...]   swaps each pair of names, round after round
//   plant-link-loop TARGET NAME   puts a symbolic link to TARGET at NAME,
//                                 round after round
//   write FILE TEXT               creates FILE holding TEXT
//   mode FILE OCTAL               sets the permission bits of FILE
//   truncate-loop FILE LENGTH     cuts FILE to LENGTH bytes in one round and
//                                 gives it back its size in the next, by
//                                 writing its last byte, round after round
//   write-loop FILE               writes 64 KiB of text at FILE's start with
//                                 pwrite, round after round
//   mmap-write-loop FILE          writes 64 KiB of text at FILE's start
//                                 through a shared mapping and syncs it,
//                                 round after round
//   folder DIR                    creates the folder DIR
//   link TARGET NAME              puts a symbolic link to TARGET at NAME
//   read FILE                     reads FILE to its end
//   hold-name NAME                binds a listening socket to the abstract
//                                 name NAME and holds it
// A loop prints "ready" once its first round has succeeded and runs until
// SIGTERM, then prints the number of rounds it made. Exit status 0, or 1 with
// the reason on standard error.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// Text that compresses well, so that what the owner writes to a file
// marked compressed is stored compressed.
constexpr std::size_t kOwnerWriteBytes = 64 * 1024;

std::string ownerText() {
    std::string text;
    while (text.size() < kOwnerWriteBytes)
        text += "the owner writes this line again and again " + std::to_string(text.size()) + "\n";
    text.resize(kOwnerWriteBytes);
    return text;
}

int truncateLoop(const std::string& file, const std::string& length) {
    struct stat status {};
    if (stat(file.c_str(), &status) != 0)
        return fail("stat " + file);
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("open " + file);
    const off_t cut = static_cast<off_t>(std::stoll(length));
    bool cutNext = true;
    return loop(
        [&] {
            cutNext = !cutNext;
            return !cutNext ? ftruncate(fd, cut) == 0
                            : pwrite(fd, "\n", 1, status.st_size - 1) == 1;
        },
        "truncate " + file);
}

int writeLoop(const std::string& file) {
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("open " + file);
    const std::string text = ownerText();
    return loop(
        [&] {
            return pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
        },
        "write " + file);
}

int mmapWriteLoop(const std::string& file) {
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return fail("open " + file);
    void* mapped = mmap(nullptr, kOwnerWriteBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return fail("map " + file);
    const std::string text = ownerText();
    return loop(
        [&] {
            std::memcpy(mapped, text.data(), text.size());
            return msync(mapped, text.size(), MS_SYNC) == 0;
        },
        "write through a mapping of " + file);
}

int readFile(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("open " + file);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    }
    close(fd);
    return got == 0 ? 0 : fail("read " + file);
}

// Once the attacker holds what it took: waits for SIGTERM.
int holdUntilStopped() {
    // SIGTERM is let in only while waiting, so that none comes unseen.
    sigset_t term;
    sigset_t others;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &others);
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigaction(SIGTERM, &action, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    while (!stopRequested)
        sigsuspend(&others);
    std::printf("1\n");
    return 0;
}

int holdName(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t bytes = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), bytes);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + bytes)) != 0 ||
        listen(fd, 1) != 0)
        return fail("hold the name " + name);
    return holdUntilStopped();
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
    if (command == "truncate-loop" && operands == 2)
        return truncateLoop(arguments[1], arguments[2]);
    if (command == "write-loop" && operands == 1)
        return writeLoop(arguments[1]);
    if (command == "mmap-write-loop" && operands == 1)
        return mmapWriteLoop(arguments[1]);
    if (command == "mode" && operands == 2)
        return chmod(argv[2], static_cast<mode_t>(std::stoul(arguments[2], nullptr, 8))) == 0
                   ? 0
                   : fail("mode " + arguments[1]);
    if (command == "folder" && operands == 1)
        return mkdir(argv[2], 0755) == 0 ? 0 : fail("folder " + arguments[1]);
    if (command == "link" && operands == 2)
        return symlink(argv[2], argv[3]) == 0 ? 0 : fail("link " + arguments[2]);
    if (command == "read" && operands == 1)
        return readFile(arguments[1]);
    if (command == "hold-name" && operands == 1)
        return holdName(arguments[1]);
    std::fprintf(stderr, "attacker: unknown command\n");
    return 1;
}
