#pragma once

#include <memory>
#include <string_view>

namespace tavelin {

// Keeps a second process from writing the file at path (program syntax)
// while the object lives: one run at a time per log. The lock is nothing in
// the file system, so that no run's listing sees it and none is left behind:
// on Linux an abstract socket name made of the file's folder (device and
// inode) and its name, "tavelin-log/<device>/<inode>/<name>"; on Windows a
// mutex of the session named after the path. Another user's process that
// holds the name keeps no run from starting: on Linux only a holder that is
// the same user or root counts, any other is passed by. When the lock
// cannot be taken for another reason, the writer goes on without it.
class WriterLock {
public:
    explicit WriterLock(std::string_view path);
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // True when another process holds the lock for the same file now.
    bool HeldElsewhere() const noexcept { return m_heldElsewhere; }

private:
    struct Held;
    struct HeldDeleter {
        void operator()(Held* held) const noexcept;
    };

    std::unique_ptr<Held, HeldDeleter> m_held;
    bool m_heldElsewhere = false;
};

} // namespace tavelin
