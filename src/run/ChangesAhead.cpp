#include "run/ChangesAhead.h"

#include "platform/FileAttributes.h"
#include "platform/SystemError.h"
#include "platform/ThreadPriority.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace tavelin {

namespace {

// How far the pass looks ahead for files to change, in files: enough to keep
// the workers busy through a run of files that need nothing.
constexpr std::size_t kLookAheadFiles = 256;
// How often a wait for a step lets the pass pump the window: often enough
// that its pumps, at most one per 50 ms, come on time.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);

} // namespace

struct ChangesAhead::Job {
    enum class State { Waiting, Started };

    Job(std::size_t fileIndex, FileChange fileChange) noexcept
        : index(fileIndex), change(fileChange) {}

    std::size_t index;
    FileChange change;
    State state = State::Waiting;
    bool opened = false;
    bool finished = false;
    SystemStatus openStatus;
    FileStepResult result;
};

ChangesAhead::ChangesAhead(const TStringList& fileList, const FileDecider& decider,
                           unsigned filesInFlight, DecompressionRoom& room,
                           const StepMeasures& measures)
    : m_fileList(fileList), m_decider(decider), m_filesInFlight(std::max(filesInFlight, 1u)),
      m_room(room), m_measures(measures) {}

ChangesAhead::~ChangesAhead() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        std::erase_if(m_jobs, [](const auto& job) { return job->state == Job::State::Waiting; });
        m_waiting = 0;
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
            const TCustomSearchRecObj& record = *m_fileList.Objects(m_nextToDecide);
            decision.change = m_decider.Decide(record);
            if (decision.change != FileChange::None && m_decider.IsBelowMinimum(record)) {
                decision.change = FileChange::None;
                decision.belowMinimum = true;
            }
        } catch (const std::exception&) {
            // The file's line reports the code the failed conversion left.
            decision.timeError = LastSystemError();
        }
        if (decision.change != FileChange::None)
            Start(m_nextToDecide, decision.change);
        m_decisions.push_back(decision);
        ++m_nextToDecide;
    }
}

void ChangesAhead::Start(std::size_t index, FileChange change) {
    bool workerWanted = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_jobs.push_back(std::make_unique<Job>(index, change));
        ++m_waiting;
        workerWanted = m_workers.size() < std::min(m_filesInFlight, kChangeThreads) &&
                       m_workers.size() < m_jobs.size();
    }
    if (workerWanted)
        m_workers.emplace_back([this] { Work(); });
    m_workAvailable.notify_one();
}

void ChangesAhead::Work() {
    // Behind the pass, so that the window answers at once however busy the
    // workers are, and behind the system's reading and compressing, which
    // the workers only wait for.
    LowerCurrentThreadPriority();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_workAvailable.wait(lock, [this] { return m_stopped || m_waiting > 0; });
        if (m_waiting == 0)
            return;
        Job& job = **std::find_if(m_jobs.begin(), m_jobs.end(), [](const auto& candidate) {
            return candidate->state == Job::State::Waiting;
        });
        job.state = Job::State::Started;
        --m_waiting;
        lock.unlock();

        const TCustomSearchRecObj& record = *m_fileList.Objects(job.index);
        const bool lineWaitsForOpening = (record.ListedAttributes & faReadOnly) != 0;
        const FileStepResult result = RunFileStep(m_fileList, job.index, job.change, m_room,
                                                  {.opened =
                                                       [&](SystemStatus openStatus) {
                                                           if (!lineWaitsForOpening)
                                                               return;
                                                           const std::lock_guard opened(m_mutex);
                                                           job.opened = true;
                                                           job.openStatus = openStatus;
                                                           if (&job == m_awaited)
                                                               m_progress.notify_one();
                                                       },
                                                   .ready = {}},
                                                  m_measures, m_stopSource.get_token());

        lock.lock();
        job.finished = true;
        job.result = result;
        if (&job == m_awaited)
            m_progress.notify_one();
    }
}

ChangesAhead::Job& ChangesAhead::Current() {
    const std::size_t index = m_nextToTake - 1;
    const std::lock_guard lock(m_mutex);
    for (const auto& job : m_jobs) {
        if (job->index == index)
            return *job;
    }
    throw std::logic_error("No step was started for the file");
}

template <typename Done>
void ChangesAhead::WaitFor(Job& job, Done done, const std::function<void()>& whileWaiting) {
    std::unique_lock lock(m_mutex);
    // Workers wake the pass only for the job it waits for: waking it for
    // every other file in flight cost a wake-up and a thread switch per file
    // for nothing, a large share of a small file's step.
    m_awaited = &job;
    while (!m_progress.wait_for(lock, kWaitSlice, done)) {
        lock.unlock();
        whileWaiting();
        lock.lock();
    }
    m_awaited = nullptr;
}

SystemStatus ChangesAhead::WaitForOpening(const std::function<void()>& whileWaiting) {
    Job& job = Current();
    WaitFor(
        job, [&job] { return job.opened || job.finished; }, whileWaiting);
    const std::lock_guard lock(m_mutex);
    return job.openStatus;
}

FileStepResult ChangesAhead::WaitForChange(const std::function<void()>& whileWaiting) {
    Job& job = Current();
    WaitFor(
        job, [&job] { return job.finished; }, whileWaiting);
    const std::lock_guard lock(m_mutex);
    const FileStepResult result = job.result;
    std::erase_if(m_jobs, [&job](const auto& candidate) { return candidate.get() == &job; });
    return result;
}

std::optional<std::size_t> ChangesAhead::StopStarting() {
    const std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_stopSource.request_stop();
    // The file the pass has taken keeps its job, started or not: the pass
    // may be waiting for it.
    std::erase_if(m_jobs, [this](const auto& job) {
        return job->state == Job::State::Waiting && job->index >= m_nextToTake;
    });
    m_waiting =
        static_cast<std::size_t>(std::count_if(m_jobs.begin(), m_jobs.end(), [](const auto& job) {
            return job->state == Job::State::Waiting;
        }));
    if (m_jobs.empty())
        return std::nullopt;
    return m_jobs.back()->index;
}

} // namespace tavelin
