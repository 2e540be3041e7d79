// A real run (RunControl over a window that shows nothing) compressing a
// mixed tree on a btrfs image of its own, against
// `btrfs filesystem defragment -r -f -czstd` and against reading the data once
// (cat), and decompressing the same tree against a plain copy of it
// (cp --reflink=never, then sync); every side on a fresh copy of the same
// data with the caches dropped, in interleaved rounds. Optionally the same
// runs with 1, 4, 16 and 64 files in flight. See README.md beside this file.
// Needs root.
#include "../common/Measure.h"
#include "../common/MixedTree.h"
#include "NullWindow.h"
#include "platform/posix/DriveMapping.h"
#include "run/RunControl.h"
#include "run/RunServices.h"
#include "support/BtrfsMount.h"
#include "support/FileProbe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavelin::bench {
namespace {

namespace fs = std::filesystem;

// The size of the btrfs image that run() creates, in decimal bytes: 6 × 10^9.
constexpr std::uint64_t kImageBytes = 6ull * 1000 * 1000 * 1000;
// These targets are handed to Verdict with the median of each comparison's Spread: the run against
// defragment, against the read-once floor, and against a plain copy.
constexpr double kDefragmentTarget = 0.8;
constexpr double kReadOnceTarget = 1.3;
constexpr double kCopyTarget = 1.0;
// The sweep rotates through these in a different order each round.
constexpr unsigned kFilesInFlightChoices[] = {1, 4, 16, 64};
// The number the others are compared with.
constexpr unsigned kBaselineFilesInFlight = 16;

// The run's services with another number of files in flight, while it lives.
class FilesInFlightServices : public RunServices {
public:
    // Registers itself as the current services for as long as it lives, so a RunControl built
    // meanwhile sees this number of files in flight.
    explicit FilesInFlightServices(unsigned filesInFlight) : m_filesInFlight(filesInFlight) {
        RunServices::SetCurrent(this);
    }
    // Clears the current services to nullptr rather than restoring any earlier pointer.
    ~FilesInFlightServices() override { RunServices::SetCurrent(nullptr); }
    // A copy would register and then clear the same global a second time.
    FilesInFlightServices(const FilesInFlightServices&) = delete;
    FilesInFlightServices& operator=(const FilesInFlightServices&) = delete;
    unsigned FilesInFlight() const override { return m_filesInFlight; }

private:
    unsigned m_filesInFlight;
};

// A fresh copy of the master, its files compressed when asked (they inherit
// the folder's compression flag), on disk and out of the cache.
void freshCopy(const fs::path& master, const fs::path& copy, bool compressed) {
    // remove_all on a path that does not exist removes nothing, so the first call works too.
    fs::remove_all(copy);
    fs::create_directory(copy);
    // The flag goes on the empty folder before the copy, so every file cp creates inherits it.
    if (compressed)
        OutputOf({"chattr", "+c", copy.string()});
    // With --reflink=never the copy gets its own extents instead of sharing the master's. With -T
    // the copy is the target folder itself, not a subfolder of it.
    OutputOf({"cp", "-r", "--reflink=never", "-T", master.string(), copy.string()});
    // Dropping the caches makes the timed side read from disk.
    DropCaches();
}

// syncfs flushes the whole file system that holds the folder, so the time includes the write-back
// and not only the system calls.
double syncedSeconds(const fs::path& folder, std::chrono::steady_clock::time_point start) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::syncfs(fd);
    ::close(fd);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Samples every 97th file: true when each is as the step should leave it.
bool allCompressed(const fs::path& folder, bool wanted) {
    // With a step of 97 it checks files 0, 97, 194 and so on. It stops at the first mismatch.
    for (int file = 0; file < kMixedTreeFiles; file += 97) {
        const fs::path path = MixedTreeFile(folder, file);
        if (test::HasEncodedExtents(path) != wanted) {
            std::fprintf(stderr, "%s: %s\n", wanted ? "not compressed" : "still compressed",
                         path.c_str());
            return false;
        }
    }
    return true;
}

// A run over the folder (a direct child of the mount, which is drive C:),
// timed until the file system has synced.
double timeRun(const fs::path& folder, const char* days) {
    NullWindow window;
    // For the folder "trial" this gives C:\trial\*.
    window.path = "C:\\" + folder.filename().string() + "\\*";
    window.days = days;
    RunControl control(window, "C:\\");
    const auto start = std::chrono::steady_clock::now();
    control.bGoClick();
    const double seconds = syncedSeconds(folder, start);
    // The log must have one line per file plus three more. Any other count throws, so a run that
    // skipped or failed files is never timed as a success.
    if (control.FLog.Count() != static_cast<std::size_t>(kMixedTreeFiles) + 3)
        throw std::runtime_error("unexpected run log of " + std::to_string(control.FLog.Count()) +
                                 " lines");
    return seconds;
}

// The time SecondsToRun measures is ignored: this timing goes on until syncfs returns.
double timeCommand(const fs::path& syncFolder, const std::vector<std::string>& command) {
    const auto start = std::chrono::steady_clock::now();
    SecondsToRun(command);
    return syncedSeconds(syncFolder, start);
}

struct Options {
    // main raises any --rounds value below 1 to 1.
    int rounds = 5;
    bool sweep = false;
};

bool compareCompression(const fs::path& mount, const fs::path& master, int rounds) {
    const fs::path trial = mount / "trial";
    std::vector<double> run, defragment, readOnce;
    // Stays false once any sampled file is found uncompressed.
    bool compressed = true;
    const std::string load = LoadAverages();
    for (int round = 0; round < rounds; ++round) {
        // Each side goes first, second and third in turn.
        for (int turn = 0; turn < 3; ++turn) {
            // The sides come in order 0,1,2 in round 0, then 1,2,0 in round 1, then 2,0,1 in round
            // 2, so no side always runs on a warm or cold system.
            const int side = (round + turn) % 3;
            freshCopy(master, trial, false);
            if (side == 0) {
                // Days of -1 make every existing file count as old, so the run compresses all of
                // them.
                run.push_back(timeRun(trial, "-1"));
                // The check sits left of && so that it runs, and reports, even after an earlier
                // failure.
                compressed = allCompressed(trial, true) && compressed;
            } else if (side == 1) {
                defragment.push_back(timeCommand(trial, {"btrfs", "filesystem", "defragment", "-r",
                                                         "-f", "-czstd", trial.string()}));
                compressed = allCompressed(trial, true) && compressed;
            } else {
                // sh receives the path as $0. cat reads every file once into /dev/null, which is
                // the floor a compressor cannot beat.
                readOnce.push_back(
                    timeCommand(trial, {"sh", "-c", "find \"$0\" -type f -exec cat {} + >/dev/null",
                                        trial.string()}));
            }
        }
    }
    fs::remove_all(trial);
    // Both comparisons use the same run times.
    const Spread againstDefragment =
        PrintComparison("compression (load " + load + ")", "run (RunControl)", run,
                        "btrfs filesystem defragment -czstd", defragment);
    const Spread againstFloor =
        PrintComparison("compression against the read-once floor", "run (RunControl)", run,
                        "find | cat (read once)", readOnce);
    bool met = Verdict("run / defragment", againstDefragment.median, kDefragmentTarget);
    // Verdict is called before && so that both verdicts print.
    met = Verdict("run / read-once floor", againstFloor.median, kReadOnceTarget) && met;
    if (!compressed)
        std::printf("  a file was left uncompressed: MISSED\n");
    return met && compressed;
}

bool compareDecompression(const fs::path& mount, const fs::path& master, int rounds) {
    const fs::path trial = mount / "trial";
    const fs::path copy = mount / "copy";
    std::vector<double> run, plainCopy;
    bool decompressed = true;
    const std::string load = LoadAverages();
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            // Decompression starts from a compressed copy. The sample check throws if cp did not
            // produce one.
            freshCopy(master, trial, true);
            if (!allCompressed(trial, true))
                throw std::runtime_error("the compressed copy is not compressed");
            // Caches are dropped again because the sample check has just read the files' extents.
            DropCaches();
            // Round 0 runs the run first, round 1 the copy first, and so on alternately.
            if ((round + turn) % 2 == 0) {
                // 36500 days is the longest age the options accept, so every file counts as young
                // and compressed ones are decompressed.
                run.push_back(timeRun(trial, "36500"));
                decompressed = allCompressed(trial, false) && decompressed;
            } else {
                // Removing a leftover copy changes the cache, so the caches are dropped again.
                fs::remove_all(copy);
                DropCaches();
                // The sync is done through the mount, the parent of both trial and copy.
                plainCopy.push_back(timeCommand(
                    mount, {"cp", "-r", "--reflink=never", "-T", trial.string(), copy.string()}));
                fs::remove_all(copy);
            }
        }
    }
    fs::remove_all(trial);
    const Spread ratio = PrintComparison("decompression (load " + load + ")", "run (RunControl)",
                                         run, "cp -r --reflink=never, sync", plainCopy);
    const bool met = Verdict("run / copy", ratio.median, kCopyTarget);
    if (!decompressed)
        std::printf("  a file was left compressed: MISSED\n");
    return met && decompressed;
}

// Runs with each number of files in flight, in rotating order, round by round.
void sweepFilesInFlight(const fs::path& mount, const fs::path& master, int rounds) {
    const fs::path trial = mount / "trial";
    // Compression is swept first, then decompression.
    for (const bool compress : {true, false}) {
        std::map<unsigned, std::vector<double>> seconds;
        const std::string load = LoadAverages();
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t turn = 0; turn < std::size(kFilesInFlightChoices); ++turn) {
                // For example, round 1 runs 4, 16, 64, then 1.
                const unsigned inFlight =
                    kFilesInFlightChoices[(static_cast<std::size_t>(round) + turn) %
                                          std::size(kFilesInFlightChoices)];
                // A decompressing run needs compressed files to start from.
                freshCopy(master, trial, !compress);
                // Lives only for this turn: its destructor clears the current services before the
                // next copy.
                const FilesInFlightServices services(inFlight);
                seconds[inFlight].push_back(timeRun(trial, compress ? "-1" : "36500"));
            }
        }
        // The baseline of 16 is skipped, so each direction prints three comparisons: 1, 4 and 64
        // against 16.
        for (const unsigned inFlight : kFilesInFlightChoices) {
            if (inFlight == kBaselineFilesInFlight)
                continue;
            PrintComparison(std::string(compress ? "compression" : "decompression") + " (load " +
                                load + "), files in flight " + std::to_string(inFlight) +
                                " against " + std::to_string(kBaselineFilesInFlight),
                            std::to_string(inFlight) + " in flight", seconds[inFlight],
                            std::to_string(kBaselineFilesInFlight) + " in flight",
                            seconds[kBaselineFilesInFlight]);
        }
    }
    fs::remove_all(trial);
}

int run(const Options& options) {
    std::string whyNot;
    // On failure it returns null and explains why in whyNot.
    const auto btrfs = test::BtrfsMount::Create("", kImageBytes, &whyNot);
    if (!btrfs)
        throw std::runtime_error("cannot mount btrfs: " + whyNot);
    SetDriveRoot(btrfs->path());
    const fs::path master = btrfs->path() / "master";
    // Returns the bytes written, shown below in MB.
    const std::uint64_t bytes = WriteMixedTree(master);
    std::printf("%d files, %.1f MB of text in %d folders, btrfs image of its own at %s; load %s\n",
                kMixedTreeFiles, static_cast<double>(bytes) / 1e6, kMixedTreeFolders,
                btrfs->path().c_str(), LoadAverages().c_str());
    // Flushed so the header appears before the long rounds, even when stdout is piped.
    std::fflush(stdout);
    // A sweep reports spreads only and gives no verdict, so it exits 0.
    if (options.sweep) {
        sweepFilesInFlight(btrfs->path(), master, options.rounds);
        return 0;
    }
    bool met = compareCompression(btrfs->path(), master, options.rounds);
    // Decompression runs even when compression missed its targets.
    met = compareDecompression(btrfs->path(), master, options.rounds) && met;
    return FinalVerdict(met);
}

} // namespace
} // namespace tavelin::bench

int main(int argc, char** argv) {
    tavelin::bench::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, which max lifts to 1. A trailing
            // --rounds with no value falls through to the usage message.
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--files-in-flight-sweep") {
            options.sweep = true;
        } else {
            std::fprintf(stderr, "Usage: %s [--rounds N] [--files-in-flight-sweep]\n", argv[0]);
            return 2;
        }
    }
    try {
        return tavelin::bench::run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavelin-compression-bench: %s\n", error.what());
        return 2;
    }
}
