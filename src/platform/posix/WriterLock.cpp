#include "platform/WriterLock.h"

#include "platform/Paths.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/FileDescriptor.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavelin {

namespace {

// A holder that ends just as another run looks finds the name free again.
constexpr int kAttempts = 10;

// Whether the name's holder is a run whose word counts for this user: one of
// its own, or root's.
enum class Holder { Trusted, Other, Gone };

Holder holderOf(const sockaddr_un& address, socklen_t length) {
    const posix::FileDescriptor probe(
        socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!probe)
        return Holder::Other;
    if (connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return errno == ECONNREFUSED ? Holder::Gone : Holder::Other;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(probe.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return Holder::Other;
    return peer.uid == geteuid() || peer.uid == 0 ? Holder::Trusted : Holder::Other;
}

} // namespace

// A listening socket bound to an abstract name made of the log's folder
// (device and inode) and its name: nothing in the file system that a run's
// listing would see, and gone with the process, however it ends.
struct WriterLock::Held {
    posix::FileDescriptor socket;
};

void WriterLock::HeldDeleter::operator()(Held* held) const noexcept {
    delete held;
}

WriterLock::WriterLock(std::string_view path) {
    const std::optional<std::string> folder = ToPosixPath(PathDirPart(path));
    struct stat status {};
    if (!folder || stat(folder->empty() ? "." : folder->c_str(), &status) != 0)
        return;
    const std::string name = "tavelin-log/" + std::to_string(status.st_dev) + "/" +
                             std::to_string(status.st_ino) + "/" + PathNamePart(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The first byte stays 0: the name is abstract.
    const std::size_t nameBytes = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), nameBytes);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + nameBytes);

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        posix::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!socket)
            return;
        if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            if (listen(socket.get(), SOMAXCONN) == 0)
                m_held.reset(new Held{std::move(socket)});
            return;
        }
        if (errno != EADDRINUSE)
            return;
        // Another user's process at the name is no run of ours: it blocks nothing.
        const Holder holder = holderOf(address, length);
        if (holder != Holder::Gone) {
            m_heldElsewhere = holder == Holder::Trusted;
            return;
        }
    }
}

WriterLock::~WriterLock() = default;

} // namespace tavelin
