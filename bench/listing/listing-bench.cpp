// Times a listing as the run makes it (tavelin-listing-probe, a whole
// process) against find -printf '%s %T@ %m %p\n' with the tree in the cache,
// and against du -s with the caches dropped, on a generated tree in a btrfs
// image of its own, in interleaved rounds; then a whole run's peak memory per
// file above the listed paths' own bytes. With --memory-by-depth, a whole
// run's peak memory per entry over a flat and a deep tree, and under a
// user's attack on it. See README.md beside this file.
#include "../common/Measure.h"
#include "platform/posix/FileDescriptor.h"
#include "support/BtrfsMount.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavelin::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kFilesPerFolder = 10;
constexpr int kFoldersPerTop = 199;
constexpr std::uint64_t kImageBytes = 8ull * 1000 * 1000 * 1000;
constexpr double kWarmTarget = 1.0;
constexpr double kColdTarget = 0.8;
constexpr double kBytesPerFileTarget = 120;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// What a generated tree holds: its entries and the bytes of their names.
struct TreeSize {
    std::size_t entries = 0;
    std::size_t nameBytes = 0;

    void add(const std::string& name) {
        ++entries;
        nameBytes += name.size();
    }
};

// Folder names are padded to folderNameBytes when it is longer.
std::string folderName(const std::string& name, std::size_t folderNameBytes) {
    return name.size() >= folderNameBytes ? name
                                          : name + std::string(folderNameBytes - name.size(), 'n');
}

posix::FileDescriptor makeFolder(int parent, const std::string& name, TreeSize& size) {
    if (::mkdirat(parent, name.c_str(), 0755) != 0)
        fail("mkdir " + name);
    posix::FileDescriptor folder(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        fail("open " + name);
    size.add(name);
    return folder;
}

void fillFolder(int parent, const std::string& name, bool withSubfolders,
                std::size_t folderNameBytes, TreeSize& size) {
    const posix::FileDescriptor folder = makeFolder(parent, name, size);
    char fileName[32];
    for (int i = 0; i < kFilesPerFolder; ++i) {
        std::snprintf(fileName, sizeof fileName, "file-%04d.dat", i);
        const posix::FileDescriptor file(
            ::openat(folder.get(), fileName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!file || ::write(file.get(), fileName, static_cast<std::size_t>(i)) < 0)
            fail(std::string("create ") + fileName);
        size.add(fileName);
    }
    if (withSubfolders) {
        for (int i = 0; i < kFoldersPerTop; ++i)
            fillFolder(folder.get(), folderName("sub-" + std::to_string(i), folderNameBytes), false,
                       folderNameBytes, size);
    }
}

// A chain of depth folders of 255-byte names below tree, opened at its end.
posix::FileDescriptor makeChain(const fs::path& tree, int depth, TreeSize& size) {
    fs::create_directory(tree);
    posix::FileDescriptor at(::open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at)
        fail("open " + tree.string());
    for (int level = 0; level < depth; ++level)
        at = makeFolder(at.get(), folderName("chain-" + std::to_string(level), 255), size);
    return at;
}

// files / 2,000 top folders of 199 subfolders each, 10 small files in every
// folder; below a chain of chainDepth long names, and every folder's name
// folderNameBytes long, for a deep tree.
TreeSize makeTree(const fs::path& tree, std::size_t files, int chainDepth = 0,
                  std::size_t folderNameBytes = 0) {
    TreeSize size;
    const posix::FileDescriptor top = makeChain(tree, chainDepth, size);
    const std::size_t tops = files / ((1 + kFoldersPerTop) * kFilesPerFolder);
    for (std::size_t i = 0; i < tops; ++i)
        fillFolder(top.get(), folderName("dir-" + std::to_string(i), folderNameBytes), true,
                   folderNameBytes, size);
    return size;
}

struct Options {
    std::vector<std::size_t> sizes{200'000, 1'000'000};
    int rounds = 5;
    bool sweep = false;
    bool memory = false;
};

std::vector<std::string> probe(const fs::path& tree, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> command{
        (fs::read_symlink("/proc/self/exe").parent_path() / "tavelin-listing-probe").string(),
        tree.string()};
    command.insert(command.end(), extra.begin(), extra.end());
    return command;
}

// Times both commands in turns, the first going first in even rounds, with
// the caches dropped before each when cold.
void interleave(const std::vector<std::string>& a, const std::vector<std::string>& b, int rounds,
                bool cold, std::vector<double>& aSeconds, std::vector<double>& bSeconds) {
    if (!cold) {
        SecondsToRun(a);
        SecondsToRun(b);
    }
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool first = (round + turn) % 2 == 0;
            if (cold)
                DropCaches();
            (first ? aSeconds : bSeconds).push_back(SecondsToRun(first ? a : b));
        }
    }
}

struct MemoryFigures {
    double peakPerFile = 0;
    double textPerFile = 0;
};

MemoryFigures runMemory(const fs::path& tree, const fs::path& logFolder) {
    std::istringstream line(OutputOf(probe(tree, {"--run", logFolder.string()})));
    std::string word;
    double peak = 0, before = 0, texts = 0, files = 0;
    line >> word >> peak >> word >> before >> word >> texts >> word >> files;
    if (files == 0)
        throw std::runtime_error("the run's probe listed no file");
    return {(peak - texts) / files, texts / files};
}

bool measureSize(const fs::path& mount, std::size_t files, const Options& options) {
    const fs::path tree = mount / ("tree-" + std::to_string(files));
    std::printf("\n== %zu files in %zu folders (load %s) ==\n", files, files / kFilesPerFolder,
                LoadAverages().c_str());
    std::fflush(stdout);
    makeTree(tree, files);
    DropCaches();
    bool met = true;
    const std::string tavelinName = "Tavelin listing (whole process)";

    if (options.sweep) {
        for (const bool cold : {false, true}) {
            for (const char* threads : {"1", "2", "4", "8"}) {
                std::vector<double> some, none;
                interleave(probe(tree, {"--read-ahead", threads}),
                           probe(tree, {"--read-ahead", "0"}), options.rounds, cold, some, none);
                PrintComparison(std::string(cold ? "cold" : "warm") + ", read-ahead threads " +
                                    threads + " against 0",
                                std::string(threads) + " threads", some, "0 threads", none);
            }
        }
        return true;
    }

    std::vector<double> tavelin, find;
    const std::string warmLoad = LoadAverages();
    interleave(probe(tree), {"find", tree.string(), "-printf", "%s %T@ %m %p\n"}, options.rounds,
               false, tavelin, find);
    const Spread warm = PrintComparison("warm cache (load " + warmLoad + ")", tavelinName, tavelin,
                                        "find -printf '%s %T@ %m %p\\n'", find);
    met = Verdict("warm, Tavelin / find", warm.median, kWarmTarget) && met;

    std::vector<double> coldTavelin, du;
    const std::string coldLoad = LoadAverages();
    interleave(probe(tree), {"du", "-s", tree.string()}, options.rounds, true, coldTavelin, du);
    const Spread cold = PrintComparison("cold cache (load " + coldLoad + ")", tavelinName,
                                        coldTavelin, "du -s", du);
    met = Verdict("cold, Tavelin / du", cold.median, kColdTarget) && met;

    std::vector<double> peaks;
    double textPerFile = 0;
    for (int i = 0; i < 3; ++i) {
        const MemoryFigures memory = runMemory(tree, mount);
        peaks.push_back(memory.peakPerFile);
        textPerFile = memory.textPerFile;
    }
    const Spread peak = SpreadOf(peaks);
    std::printf("whole run's peak memory, 3 runs: %.1f / %.1f / %.1f bytes per file above the "
                "paths' %.1f bytes per file (load %s)\n",
                peak.min, peak.median, peak.max, textPerFile, LoadAverages().c_str());
    met =
        Verdict("peak bytes per file above the path text", peak.median, kBytesPerFileTarget) && met;
    fs::remove_all(tree);
    return met;
}

// A whole run's peak memory above the names' own bytes, per entry listed or
// walked, over a flat tree and a deep one of as many entries: every folder
// name 200 bytes long, below a chain of 15 names of 255 bytes.
void memoryByDepth(const fs::path& mount, std::size_t files) {
    std::printf("\n== memory by depth, %zu files (load %s) ==\n", files, LoadAverages().c_str());
    for (const bool deep : {false, true}) {
        const fs::path tree = mount / (deep ? "deep" : "flat");
        const TreeSize size = deep ? makeTree(tree, files, 15, 200) : makeTree(tree, files);
        std::vector<double> perEntry;
        double pathBytes = 0;
        for (int i = 0; i < 3; ++i) {
            std::istringstream line(OutputOf(probe(tree, {"--run", mount.string()})));
            std::string word;
            double peak = 0, before = 0, texts = 0, listed = 0;
            line >> word >> peak >> word >> before >> word >> texts >> word >> listed;
            perEntry.push_back((peak - static_cast<double>(size.nameBytes)) /
                               static_cast<double>(size.entries));
            pathBytes = texts / listed;
        }
        const Spread spread = SpreadOf(perEntry);
        std::printf("%s tree, %zu entries, names %.1f bytes an entry, paths %.1f bytes a file: "
                    "peak %.1f / %.1f / %.1f bytes an entry above the names\n",
                    deep ? "deep" : "flat", size.entries,
                    static_cast<double>(size.nameBytes) / static_cast<double>(size.entries),
                    pathBytes, spread.min, spread.median, spread.max);
        std::fflush(stdout);
        fs::remove_all(tree);
    }
}

// The attack of a user on root's memory: 250,000 empty folders below a
// chain of 15 names of 255 bytes (paths of about 3.9 KB), one file beside.
void memoryUnderAttack(const fs::path& mount) {
    constexpr int kEmptyFolders = 250'000;
    const fs::path tree = mount / "attack";
    TreeSize size;
    const posix::FileDescriptor bottom = makeChain(tree, 15, size);
    for (int i = 0; i < kEmptyFolders; ++i)
        makeFolder(bottom.get(), "empty-" + std::to_string(i), size);
    const posix::FileDescriptor file(
        ::openat(bottom.get(), "file", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!file)
        fail("create file");
    std::istringstream line(OutputOf(probe(tree, {"--run", mount.string()})));
    std::string word;
    double peak = 0;
    line >> word >> peak;
    std::printf("\n== %d empty folders below 15 names of 255 bytes ==\nwhole run's peak "
                "memory %.1f MB, %.1f bytes a folder\n",
                kEmptyFolders, peak / 1e6, peak / kEmptyFolders);
    fs::remove_all(tree);
}

int run(const Options& options) {
    std::string whyNot;
    const auto btrfs = test::BtrfsMount::Create("", kImageBytes, &whyNot);
    if (!btrfs)
        throw std::runtime_error("cannot mount btrfs: " + whyNot);
    std::printf("btrfs image of its own at %s; load before: %s\n", btrfs->path().c_str(),
                LoadAverages().c_str());
    if (options.memory) {
        memoryByDepth(btrfs->path(), options.sizes.front());
        memoryUnderAttack(btrfs->path());
        return 0;
    }
    bool met = true;
    for (const std::size_t files : options.sizes)
        met = measureSize(btrfs->path(), files, options) && met;
    return FinalVerdict(met);
}

} // namespace
} // namespace tavelin::bench

int main(int argc, char** argv) {
    tavelin::bench::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--files" && i + 1 < argc) {
            options.sizes = {static_cast<std::size_t>(std::atol(argv[++i]))};
        } else if (argument == "--rounds" && i + 1 < argc) {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--read-ahead-sweep") {
            options.sweep = true;
        } else if (argument == "--memory-by-depth") {
            options.memory = true;
        } else {
            std::fprintf(
                stderr,
                "Usage: %s [--files N] [--rounds N] [--read-ahead-sweep | --memory-by-depth]\n",
                argv[0]);
            return 2;
        }
    }
    try {
        return tavelin::bench::run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavelin-listing-bench: %s\n", error.what());
        return 2;
    }
}
