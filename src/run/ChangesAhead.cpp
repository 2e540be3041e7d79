#include "run/ChangesAhead.h"

#include "platform/FileAttributes.h"
#include "platform/ListedFile.h"
#include "platform/SystemError.h"
#include "platform/ThreadPriority.h"
#include "run/RunServices.h"

#include <chrono>
#include <stdexcept>

namespace tavelin {

namespace {

// How far the pass looks ahead for files to change, in files: enough to keep
// the workers busy through a run of files that need nothing.
constexpr std::size_t kLookAheadFiles = 256;
// How often a wait for a change lets the pass pump the window: often enough
// that its pumps, at most one per 50 ms, come on time.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);
// At most this many changes are under way at once; the other files in flight
// are decided and waiting for a worker, or done and waiting for the pass.
// Each change spends much of its time waiting for its reads or for btrfs to
// compress: with 8 the cores had work more often than with 4 (bench/run's
// README).
constexpr unsigned kChangeThreads = 8;

} // namespace

struct ChangesAhead::Job {
    enum class State { Waiting, Started };

    std::size_t index;
    FileChange change;
    State state = State::Waiting;
    bool opened = false;
    bool finished = false;
    std::uint32_t openError = 0;
    std::uint32_t changeError = 0;
};

ChangesAhead::ChangesAhead(const TStringList& fileList, const FileDecider& decider,
                           unsigned filesInFlight)
    : m_fileList(fileList), m_decider(decider), m_filesInFlight(std::max(filesInFlight, 1u)) {}

ChangesAhead::~ChangesAhead() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_workAvailable.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

ChangesAhead::Decision ChangesAhead::Next() {
    const std::size_t index = m_nextToTake++;
    LookAhead(index);
    const Decision decision = m_decisions.front();
    m_decisions.pop_front();
    return decision;
}

void ChangesAhead::LookAhead(std::size_t passIndex) {
    const std::size_t end = std::min(m_fileList.Count(), passIndex + kLookAheadFiles);
    while (m_nextToDecide < end && (m_nextToDecide == passIndex || !m_stopped)) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_nextToDecide > passIndex && m_jobs.size() >= m_filesInFlight)
                return;
        }
        Decision decision;
        try {
            decision.change = m_decider.Decide(*m_fileList.Objects(m_nextToDecide));
        } catch (const std::exception&) {
            decision.timeError = LastSystemError();
        }
        if (decision.change != FileChange::None)
            Start(m_nextToDecide, decision.change);
        m_decisions.push_back(decision);
        ++m_nextToDecide;
    }
}

void ChangesAhead::Start(std::size_t index, FileChange change) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_jobs.push_back(std::make_unique<Job>(Job{index, change}));
        ++m_pending;
        // Workers are made as they are first needed.
        if (m_workers.size() < std::min(m_filesInFlight, kChangeThreads) &&
            m_workers.size() < m_jobs.size())
            m_workers.emplace_back([this] { Work(); });
    }
    m_workAvailable.notify_one();
}

void ChangesAhead::Work() {
    // Behind the pass, so that the window answers at once however busy the
    // workers are, and behind the system's reading and compressing, which
    // the workers only wait for.
    LowerCurrentThreadPriority();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_workAvailable.wait(lock, [this] { return m_stopped || m_pending > 0; });
        if (m_stopped)
            return;
        Job* job = nullptr;
        for (const auto& candidate : m_jobs) {
            if (candidate->state == Job::State::Waiting) {
                job = candidate.get();
                break;
            }
        }
        job->state = Job::State::Started;
        --m_pending;
        lock.unlock();

        const std::string_view path = m_fileList.Strings(job->index);
        const TCustomSearchRecObj& record = *m_fileList.Objects(job->index);
        const bool readOnly = (record.ListedAttributes & faReadOnly) != 0;
        std::optional<ListedFile> file;
        std::uint32_t openError = 0;
        std::uint32_t changeError = 0;
        try {
            file.emplace(path, record.ListedIdentity);
        } catch (const std::exception&) {
            openError = LastSystemError();
        }
        // Only a read-only file's line waits for its opening.
        if (readOnly) {
            const std::lock_guard opened(m_mutex);
            job->opened = true;
            job->openError = openError;
            if (job == m_awaited)
                m_progress.notify_one();
        }
        if (file) {
            try {
                if (readOnly)
                    file->SetAttributes(record.ListedAttributes & ~faReadOnly);
                RunServices::Current().SetCompression(path, *file,
                                                      job->change == FileChange::Compress
                                                          ? CompressionState::Default
                                                          : CompressionState::None);
            } catch (const std::exception&) {
                changeError = LastSystemError();
            }
            // The file ends its step with the attributes it was listed with.
            if (readOnly)
                file->SetAttributes(record.ListedAttributes);
        }

        lock.lock();
        job->opened = true;
        job->openError = openError;
        job->finished = true;
        job->changeError = changeError;
        if (job == m_awaited)
            m_progress.notify_one();
    }
}

ChangesAhead::Job& ChangesAhead::Current() {
    const std::size_t index = m_nextToTake - 1;
    for (const auto& job : m_jobs) {
        if (job->index == index)
            return *job;
    }
    throw std::logic_error("No change was started for the file");
}

template <typename Done>
void ChangesAhead::WaitFor(Job& job, Done done, const std::function<void()>& whileWaiting) {
    std::unique_lock lock(m_mutex);
    // Workers wake the pass only for the job it waits for: waking it for
    // every other file in flight cost a wake-up and a thread switch per file
    // for nothing, a large share of a small file's change.
    m_awaited = &job;
    while (!m_progress.wait_for(lock, kWaitSlice, done)) {
        lock.unlock();
        whileWaiting();
        lock.lock();
    }
    m_awaited = nullptr;
}

std::uint32_t ChangesAhead::WaitForOpening(const std::function<void()>& whileWaiting) {
    Job& job = Current();
    WaitFor(job, [&job] { return job.opened; }, whileWaiting);
    return job.openError;
}

std::uint32_t ChangesAhead::WaitForChange(const std::function<void()>& whileWaiting) {
    Job& job = Current();
    WaitFor(job, [&job] { return job.finished; }, whileWaiting);
    const std::uint32_t error = job.openError != 0 ? job.openError : job.changeError;
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_jobs, [&job](const auto& candidate) { return candidate.get() == &job; });
    return error;
}

std::optional<std::size_t> ChangesAhead::StopStarting() {
    const std::lock_guard lock(m_mutex);
    m_stopped = true;
    std::erase_if(m_jobs, [](const auto& job) { return job->state == Job::State::Waiting; });
    m_pending = 0;
    if (m_jobs.empty())
        return std::nullopt;
    return m_jobs.back()->index;
}

} // namespace tavelin
