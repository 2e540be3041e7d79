// The per-file pass over 100,000 listed files that need no change: the run's
// own cost per file (decision, counters, log line, refresh rule), with the
// list built in memory so that no listing is timed. Target: under 2 us per file.
#include "NullWindow.h"
#include "platform/DateTime.h"
#include "platform/FileAttributes.h"
#include "run/FilePass.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using namespace tavelin;

namespace {

// Each file's time is the pass time divided by this count.
constexpr std::size_t kFiles = 100'000;
// Seven repetitions make the median the fourth-best time.
constexpr int kRepetitions = 7;
constexpr double kTargetMicroseconds = 2.0;

// Windows FILETIME counts 100-nanosecond intervals from 1601. Adding the seconds from 1601 to 1970
// converts time(nullptr).
constexpr std::int64_t kIntervalsPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

std::shared_ptr<TStringList> ListOfUnchangedFiles(std::int64_t& totalBytes) {
    // Young plain files written a day ago, old compressed ones a year ago.
    const std::int64_t now = (std::time(nullptr) + kSecondsFrom1601To1970) * kIntervalsPerSecond;
    const std::int64_t youngTime = now - 86'400 * kIntervalsPerSecond;
    const std::int64_t oldTime = now - 365 * 86'400 * kIntervalsPerSecond;
    auto list = std::make_shared<TStringList>();
    totalBytes = 1;
    for (std::size_t i = 0; i < kFiles; ++i) {
        // Files 0, 3, 6, … are old and already compressed; all the others are young and plain.
        // With 90 days, neither kind needs a change.
        const bool old = i % 3 == 0;
        // Sizes run from 1000 to 500999 bytes. For example, i = 1 gives 1000 + 7919 = 8919.
        const std::int64_t size = static_cast<std::int64_t>(1000 + (i * 7919) % 500'000);
        // A hundred files to a folder: i = 250 gives folder2\document-250.dat.
        const std::string path = "C:\\srv\\data\\projects\\folder" + std::to_string(i / 100) +
                                 "\\document-" + std::to_string(i) + ".dat";
        list->Add(path, TCustomSearchRecObj{size,
                                            FileTime::FromInt64(old ? oldTime : youngTime),
                                            old ? faArchive | faCompressed : faArchive,
                                            {}});
        totalBytes += size;
    }
    return list;
}

} // namespace

int main() {
    std::int64_t totalBytes = 0;
    const std::shared_ptr<TStringList> list = ListOfUnchangedFiles(totalBytes);
    bench::NullWindow window;
    std::vector<double> perFile;
    std::size_t logLines = 0;
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        // A fresh context each repetition, so no counters or log lines carry over.
        RunContext run(window);
        run.RunStart = LocalNow();
        run.DayCount = 90;
        run.FTotalListedBytes = totalBytes;
        const auto start = std::chrono::steady_clock::now();
        RunFilePass(list, run);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Converted to microseconds per file.
        perFile.push_back(std::chrono::duration<double, std::micro>(elapsed).count() / kFiles);
        logLines = run.FLog.Count();
    }
    std::sort(perFile.begin(), perFile.end());
    // Of seven sorted times, index 3 is the median.
    const double median = perFile[perFile.size() / 2];
    std::printf("pass over %zu unchanged files (%zu log lines): median %.3f us/file, best %.3f "
                "us/file; target < %.1f us/file: %s\n",
                kFiles, logLines, median, perFile.front(), kTargetMicroseconds,
                median < kTargetMicroseconds ? "met" : "MISSED");
    return median < kTargetMicroseconds ? 0 : 1;
}
