#include "platform/StopSignals.h"

#include "platform/posix/StopSignalDescriptor.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tavelin {

namespace {

std::atomic<bool> received{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Written by the handler, read by an event loop that waits for it.
int wakePipe[2] = {-1, -1};

void noteStopSignal(int) {
    const int savedErrno = errno;
    received.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakePipe[1], &byte, 1);
    errno = savedErrno;
}

// Every signal whose default is to end the process and that a user, the
// system or a limit sends from outside (the real-time ones too, below); not
// those that a fault of the program itself raises.
constexpr int kStopSignals[] = {SIGTERM,   SIGINT,  SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGPWR,  SIGSTKFLT};

} // namespace

void CatchStopSignals() {
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls under way go on: a stop is seen where the run looks for it.
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals)
        sigaction(signal, &action, nullptr);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaction(signal, &action, nullptr);
    // A reader that went away is reported where the write fails.
    signal(SIGPIPE, SIG_IGN);
}

bool StopSignalReceived() noexcept {
    return received.load();
}

namespace posix {

int StopSignalDescriptor() noexcept {
    return wakePipe[0];
}

} // namespace posix

} // namespace tavelin
