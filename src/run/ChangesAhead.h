#pragma once

#include "filelist/StringList.h"
#include "run/FileDecision.h"
#include "run/FileStep.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace tavelin {

// Decides for the files of a list in their order, as the pass takes them,
// and runs the steps of the next files that need a change on a few worker
// threads ahead of the pass, so that the disks and every core stay busy
// while the pass logs and counts each file in its turn.
//
// The rules the threads rely on:
// - The pass thread alone calls the public functions, and alone touches the
//   decisions and the two list positions; the file list and the decider
//   are read by every thread and changed by none.
// - Everything else shared lives under m_mutex: the jobs, each job's state
//   and outcome, the count of waiting jobs, the stop and the awaited job.
//   m_waiting always equals the number of jobs in state Waiting. The steps
//   under way read the stop through tokens of m_stopSource, which are safe
//   on any thread.
// - Jobs are made by the pass in list order and kept in that order. A
//   worker always takes the first waiting job, so the started jobs come
//   before every waiting one in the list. That is what makes stopping
//   exact: StopStarting drops the waiting jobs of files the pass has not
//   taken, and every file up to the last job left has either a job or
//   needs no change, so the pass takes each of them and no changed file
//   goes unlogged. Workers go on while a job waits, even after the stop.
// - A job is erased only by the pass, once it is finished (WaitForChange)
//   or while it is still waiting (StopStarting); a worker's pointer to the
//   job it runs stays valid until it reports the job finished.
class ChangesAhead {
public:
    // At most this many steps run at once; the other files in flight are
    // decided and waiting for a worker, or done and waiting for the pass.
    // Each step spends much of its time waiting for its reads or for btrfs
    // to compress: with 8 the cores had work more often than with 4
    // (bench/run's README).
    static constexpr unsigned kChangeThreads = 8;

    // At most filesInFlight files are ahead of the pass: waiting for a worker,
    // under way on one, or done and not yet taken.
    // The steps take their room for decompressions from room, and measure
    // as measures says.
    ChangesAhead(const TStringList& fileList, const FileDecider& decider, unsigned filesInFlight,
                 DecompressionRoom& room, const StepMeasures& measures = {});
    // Steps that have not started never will; those under way finish first.
    ~ChangesAhead();
    ChangesAhead(const ChangesAhead&) = delete;
    ChangesAhead& operator=(const ChangesAhead&) = delete;

    struct Decision {
        FileChange change = FileChange::None;
        // Nonzero when the file's time could not be converted: the code.
        std::uint32_t timeError = 0;
        // Its age asked for a change, which its size does not deserve.
        bool belowMinimum = false;
    };

    // The decision for the next file of the list (the first call gives the
    // first file's), starting the steps of the files ahead as it goes.
    Decision Next();

    // Both wait for the step of the file taken last by Next, calling
    // whileWaiting every few milliseconds meanwhile.
    // Until the file is opened and checked to be the listed file; only for
    // a file listed read-only, whose line waits for that.
    SystemStatus WaitForOpening(const std::function<void()>& whileWaiting);
    // Until the step is done; it is then taken.
    FileStepResult WaitForChange(const std::function<void()>& whileWaiting);

    // From now on no step starts but that of the file taken last by Next,
    // and the steps under way end between two parts of a long file
    // (StepOutcome::Stopped). The index of the last file whose step has
    // started or will, if any: the pass must take every file up to it. May
    // be called while the pass waits for a step, from whileWaiting.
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
    DecompressionRoom& m_room;
    const StepMeasures m_measures;

    // The pass thread's alone.
    // Decisions of the files from the pass's next one on, as far as looked.
    std::deque<Decision> m_decisions;
    std::size_t m_nextToDecide = 0;
    std::size_t m_nextToTake = 0;
    // Made as they are first needed; joined by the destructor.
    std::vector<std::thread> m_workers;

    std::mutex m_mutex;
    // Under m_mutex.
    std::condition_variable m_workAvailable;
    std::condition_variable m_progress;
    // Steps started or waiting to start, in list order, until taken.
    std::deque<std::unique_ptr<Job>> m_jobs;
    std::size_t m_waiting = 0;
    // Written by the pass only, so the pass may also read it unlocked.
    bool m_stopped = false;
    // The job the pass waits for, if it waits.
    const Job* m_awaited = nullptr;
    // Requested by StopStarting; the steps under way see it.
    std::stop_source m_stopSource;
};

} // namespace tavelin
