#pragma once

#include "filelist/FolderTree.h"
#include "platform/DirectorySearch.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace tavelin {

// Reads folders ahead of the walk on worker threads, in the order they are
// handed in, so that the walk finds each one read: with a cold cache the
// disk then serves several folders at once instead of one after another,
// and with a warm one the reading runs beside the walk. The walk takes each
// folder's snapshot in the same order; rather than wait for a worker, it
// reads the next folder no one has begun itself.
class FolderReadAhead {
public:
    // No threads: every folder is read when it is taken. The folders are
    // those of tree, which must outlive this.
    FolderReadAhead(const FolderTree& tree, unsigned threads);
    // Reads under way finish; no other begins.
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead&) = delete;
    FolderReadAhead& operator=(const FolderReadAhead&) = delete;

    // The next folder to read, by its number in the tree. parentSelf: what
    // the parent folder's snapshot says of the parent.
    void Add(std::uint32_t folder, const std::optional<FindData>& parentSelf);
    // Lets idle workers begin on the folders added since the last call.
    void Wake();
    // The snapshot of the next folder in the order added, waiting for it
    // when a worker is reading it.
    FolderSnapshot TakeNext();
    // The next folder's snapshot if it has been read, else an empty one and
    // no read; for the folders left over when the walk ended early.
    FolderSnapshot TakeNextIfRead();
    // No further read begins; returns when those under way have finished.
    void Stop() noexcept;

private:
    enum class State { Waiting, Reading, Read };
    struct Folder {
        std::uint32_t folder;
        std::optional<FindData> parentSelf;
        State state = State::Waiting;
        // Read by the taker's thread, so in its memory already.
        bool readByTaker = false;
        FolderSnapshot snapshot;
    };

    enum class Unread { ReadNow, LeaveEmpty };

    void Work();
    FolderSnapshot Take(Unread unread);
    // Reads a claimed folder, called with the lock let go, and fills it in
    // under the lock, which it holds again when it returns.
    void Read(Folder& folder, std::unique_lock<std::mutex>& lock);
    FolderSnapshot ReadFolder(const Folder& folder) const noexcept;
    // Under the lock: the next folder to read, or null when there is none.
    Folder* Claim();

    const FolderTree& m_tree;
    std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_folderRead;
    // The folders not yet taken, from the next to take on.
    std::deque<Folder> m_folders;
    // Snapshots the workers took and the taker copied, for a worker to free.
    std::vector<FolderSnapshot> m_spent;
    // Where in m_folders the next folder to be read is.
    std::size_t m_nextToRead = 0;
    unsigned m_idleWorkers = 0;
    bool m_takerWaiting = false;
    bool m_stopped = false;
    std::vector<std::thread> m_workers;
};

} // namespace tavelin
