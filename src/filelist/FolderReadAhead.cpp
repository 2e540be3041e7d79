#include "filelist/FolderReadAhead.h"

#include <system_error>

namespace tavelin {

namespace {

// Folders read and not yet taken, at most: enough to keep the workers busy
// through a run of small folders, few enough that what the workers hold
// stays small.
constexpr std::size_t kMostReadAhead = 128;

} // namespace

FolderReadAhead::FolderReadAhead(const FolderTree& tree, unsigned threads) : m_tree(tree) {
    m_workers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            m_workers.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // With fewer workers the walk reads more folders itself.
            break;
        }
    }
}

FolderReadAhead::~FolderReadAhead() {
    Stop();
}

void FolderReadAhead::Stop() noexcept {
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_workAvailable.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
}

void FolderReadAhead::Add(std::uint32_t folder, const std::optional<FindData>& parentSelf) {
    const std::lock_guard lock(m_mutex);
    m_folders.push_back(Folder{folder, parentSelf, State::Waiting, false, {}});
}

void FolderReadAhead::Wake() {
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        wake =
            m_idleWorkers > 0 && m_nextToRead < m_folders.size() && m_nextToRead < kMostReadAhead;
    }
    // Waking costs a system call, so only workers that wait are woken.
    if (wake)
        m_workAvailable.notify_all();
}

FolderReadAhead::Folder* FolderReadAhead::Claim() {
    if (m_stopped || m_nextToRead >= m_folders.size() || m_nextToRead >= kMostReadAhead)
        return nullptr;
    Folder& folder = m_folders[m_nextToRead++];
    folder.state = State::Reading;
    return &folder;
}

void FolderReadAhead::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A snapshot the taker is done with, freed here with the next read.
        FolderSnapshot spent;
        if (!m_spent.empty()) {
            spent = std::move(m_spent.back());
            m_spent.pop_back();
        }
        Folder* folder = Claim();
        if (folder == nullptr) {
            if (!spent.Empty()) {
                lock.unlock();
                spent = FolderSnapshot();
                lock.lock();
                continue;
            }
            if (m_stopped)
                return;
            ++m_idleWorkers;
            m_workAvailable.wait(lock);
            --m_idleWorkers;
            continue;
        }
        lock.unlock();
        spent = FolderSnapshot();
        Read(*folder, lock);
        if (m_takerWaiting)
            m_folderRead.notify_all();
    }
}

void FolderReadAhead::Read(Folder& folder, std::unique_lock<std::mutex>& lock) {
    // Elements of a deque stay where they are while others are added at its
    // end or taken from its front, and what names the folder does not change
    // once it was added, so the folder can be read and filled in after the
    // lock was let go.
    FolderSnapshot snapshot = ReadFolder(folder);
    lock.lock();
    folder.snapshot = std::move(snapshot);
    folder.state = State::Read;
}

FolderSnapshot FolderReadAhead::TakeNext() {
    return Take(Unread::ReadNow);
}

FolderSnapshot FolderReadAhead::TakeNextIfRead() {
    return Take(Unread::LeaveEmpty);
}

FolderSnapshot FolderReadAhead::Take(Unread unread) {
    std::unique_lock lock(m_mutex);
    Folder& folder = m_folders.front();
    while (folder.state != State::Read) {
        if (folder.state == State::Waiting) {
            // The workers claim folders in order, so none has come this far.
            ++m_nextToRead;
            folder.state = State::Reading;
            folder.readByTaker = true;
            if (unread == Unread::ReadNow) {
                lock.unlock();
                Read(folder, lock);
            }
            folder.state = State::Read;
        } else if (Folder* next = unread == Unread::ReadNow ? Claim() : nullptr) {
            // Rather than wait for a worker, the taker reads a folder after
            // it, as a worker would.
            next->readByTaker = true;
            lock.unlock();
            Read(*next, lock);
        } else {
            m_takerWaiting = true;
            m_folderRead.wait(lock);
            m_takerWaiting = false;
        }
    }
    FolderSnapshot read = std::move(folder.snapshot);
    const bool readByWorker = !folder.readByTaker;
    m_folders.pop_front();
    // Workers held back by the limit go on once half of it is taken.
    const bool wake = --m_nextToRead == kMostReadAhead / 2 && m_idleWorkers > 0;
    lock.unlock();
    if (wake)
        m_workAvailable.notify_all();
    if (!readByWorker)
        return read;
    // The caller keeps the snapshot until the folder is listed, so it gets a
    // copy in its own memory, which its list then reuses once the folder is
    // listed. The worker's own goes back to the workers to be freed: freed
    // here, its memory would serve the caller's next copies and so stay
    // with the workers' memory, which the list never reuses.
    FolderSnapshot copy = read.Copy();
    lock.lock();
    m_spent.push_back(std::move(read));
    return copy;
}

FolderSnapshot FolderReadAhead::ReadFolder(const Folder& folder) const noexcept {
    // A folder that could not be read ahead is read by its search instead.
    try {
        const SystemResult<std::shared_ptr<const OpenedFolder>> opened = m_tree.Open(folder.folder);
        if (!opened.Succeeded())
            return {};
        return FolderSnapshot::Take(*opened.Value(),
                                    folder.parentSelf ? &*folder.parentSelf : nullptr);
    } catch (...) {
        return {};
    }
}

} // namespace tavelin
