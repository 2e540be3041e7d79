#pragma once

#include "filelist/StringList.h"
#include "run/FileDecision.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tavelin {

// Decides for the files of a list in their order, as the pass takes them,
// and runs the compressions and decompressions of the next files that need
// one on a few worker threads ahead of the pass, so that the disks and every
// core stay busy while the pass logs and counts each file in its turn.
// Each change is a file's whole step on the system: opened and checked,
// made writable if it is read-only, changed, made read-only again.
class ChangesAhead {
public:
    // At most filesInFlight files are ahead of the pass: waiting for a worker,
    // under way on one of a few worker threads, or done and not yet taken.
    ChangesAhead(const TStringList& fileList, const FileDecider& decider, unsigned filesInFlight);
    // Changes that have not started never will; those under way finish first.
    ~ChangesAhead();
    ChangesAhead(const ChangesAhead&) = delete;
    ChangesAhead& operator=(const ChangesAhead&) = delete;

    struct Decision {
        FileChange change = FileChange::None;
        // Nonzero when the file's time could not be converted: the code.
        std::uint32_t timeError = 0;
    };

    // The decision for the next file of the list (the first call gives the
    // first file's), starting the changes of the files ahead as it goes.
    Decision Next();

    // Both wait for the change of the file taken last by Next, calling
    // whileWaiting every few milliseconds meanwhile, and give 0 or the code
    // of the failure.
    // Until the file is opened and checked to be the listed file.
    std::uint32_t WaitForOpening(const std::function<void()>& whileWaiting);
    // Until the change is done; the change is then taken.
    std::uint32_t WaitForChange(const std::function<void()>& whileWaiting);

    // From now on no change starts. The index of the last file whose change
    // has started, if any: the pass must take every file up to it.
    std::optional<std::size_t> StopStarting();

private:
    struct Job;

    void LookAhead(std::size_t passIndex);
    void Start(std::size_t index, FileChange change);
    void Work();
    Job& Current();
    template <typename Done>
    void WaitFor(Job& job, Done done, const std::function<void()>& whileWaiting);

    const TStringList& m_fileList;
    const FileDecider m_decider;
    const unsigned m_filesInFlight;

    // Decisions of the files from the pass's next one on, as far as looked.
    std::deque<Decision> m_decisions;
    std::size_t m_nextToDecide = 0;
    std::size_t m_nextToTake = 0;

    std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_progress;
    // Changes started or waiting to start, in list order, until taken.
    std::deque<std::unique_ptr<Job>> m_jobs;
    std::size_t m_pending = 0;
    bool m_stopped = false;
    // The job the pass waits for, if it waits.
    const Job* m_awaited = nullptr;
    std::vector<std::thread> m_workers;
};

} // namespace tavelin
