// Times GatherFileList, called as the run calls it, against
// find DIR -printf '%s %T@ %m\n' on a generated tree of 200,000 files in
// 20,000 folders, and measures the heap the finished list takes per entry.
// Usage: tavelin-listing-bench [--repetitions N] [--in FOLDER]
// The tree is made in a new folder below FOLDER (default $TMPDIR or /tmp) and
// removed afterwards. Exits with 1 when a target is missed.

#include "filelist/GatherFileList.h"
#include "platform/FileAttributes.h"
#include "platform/TickCount.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tavelin {
namespace {

constexpr int kTopFolders = 100;
constexpr int kFoldersPerTop = 199;
constexpr int kFilesPerFolder = 10;
constexpr std::size_t kFiles =
    static_cast<std::size_t>(kTopFolders) * (1 + kFoldersPerTop) * kFilesPerFolder;
constexpr double kTimeTarget = 1.5;
constexpr double kBytesPerEntryTarget = 64;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void fillFolder(int parent, const std::string& name, bool withSubfolders) {
    if (::mkdirat(parent, name.c_str(), 0755) != 0)
        fail("mkdir " + name);
    const posix::FileDescriptor folder(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        fail("open " + name);
    char fileName[32];
    for (int i = 0; i < kFilesPerFolder; ++i) {
        std::snprintf(fileName, sizeof fileName, "file-%04d.dat", i);
        const posix::FileDescriptor file(
            ::openat(folder.get(), fileName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!file || ::write(file.get(), fileName, static_cast<std::size_t>(i)) < 0)
            fail(std::string("create ") + fileName);
    }
    if (withSubfolders) {
        for (int i = 0; i < kFoldersPerTop; ++i)
            fillFolder(folder.get(), "sub-" + std::to_string(i), false);
    }
}

std::filesystem::path makeTree(const std::filesystem::path& in) {
    std::string pattern = (in / "tavelin-listing-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        fail("mkdtemp " + pattern);
    const posix::FileDescriptor root(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        fail("open " + pattern);
    for (int i = 0; i < kTopFolders; ++i)
        fillFolder(root.get(), "dir-" + std::to_string(i), true);
    return pattern;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double timeFind(const std::filesystem::path& tree) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string folder = tree.string();
    std::vector<char*> arguments{const_cast<char*>("find"), const_cast<char*>(folder.c_str()),
                                 const_cast<char*>("-printf"), const_cast<char*>("%s %T@ %m\n"),
                                 nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "find", &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        errno = spawned;
        fail("cannot start find");
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("find failed");
    return secondsSince(start);
}

// The run's filter and stop functions, without the window.
std::int64_t g_listedBytes = 1;
std::uint32_t g_lastPollTick = 0;

bool runFileFilter(std::int32_t, const TSearchRec& entry) {
    if (entry.EntryAttributes & (faDirectory | faSysFile))
        return false;
    g_listedBytes += entry.EntrySize;
    return true;
}

bool runStopPoll() {
    const std::uint32_t now = TickCount();
    if (now - g_lastPollTick > 50)
        g_lastPollTick = now;
    return true;
}

std::size_t heapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::size_t g_peakHeap = 0;
std::size_t g_polls = 0;

bool runStopPollSamplingHeap() {
    if (++g_polls % 256 == 0)
        g_peakHeap = std::max(g_peakHeap, heapInUse());
    return runStopPoll();
}

void gather(const std::string& pathMask, TStringList& list, TFileAbortFunc abortFunc) {
    g_listedBytes = 1;
    if (!GatherFileList(pathMask, 63, list, TAttrMatchMode::mmCustom,
                        lfFullPaths | lfRecurse | lfAttachInfo, "", runFileFilter, abortFunc))
        throw std::runtime_error("listing stopped");
    if (list.Count() != kFiles)
        throw std::runtime_error("listed " + std::to_string(list.Count()) + " entries, not " +
                                 std::to_string(kFiles));
}

double timeListing(const std::string& pathMask) {
    TStringList list;
    const auto start = std::chrono::steady_clock::now();
    gather(pathMask, list, runStopPoll);
    return secondsSince(start);
}

struct MemoryFigures {
    double finishedPerEntry;
    double peakPerEntry;
    std::size_t textBytes;
};

MemoryFigures measureMemory(const std::string& pathMask) {
    ::malloc_trim(0);
    const std::size_t before = heapInUse();
    g_peakHeap = before;
    TStringList list;
    gather(pathMask, list, runStopPollSamplingHeap);
    const std::size_t after = heapInUse();
    g_peakHeap = std::max(g_peakHeap, after);
    std::size_t textBytes = 0;
    for (std::size_t i = 0; i < list.Count(); ++i)
        textBytes += list.Strings(i).size();
    const auto perEntry = [&](std::size_t heap) {
        return (static_cast<double>(heap - before) - static_cast<double>(textBytes)) /
               static_cast<double>(list.Count());
    };
    return {perEntry(after), perEntry(g_peakHeap), textBytes};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int run(int repetitions, const std::filesystem::path& in) {
    std::printf("Making %zu files in %d folders below %s ...\n", kFiles,
                kTopFolders * (1 + kFoldersPerTop), in.c_str());
    const std::filesystem::path tree = makeTree(in);
    struct RemoveTree {
        std::filesystem::path path;
        ~RemoveTree() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removeTree{tree};
    const std::optional<std::string> folderText = FromPosixPath(tree.string());
    if (!folderText)
        throw std::runtime_error("the tree's folder cannot be written in program syntax");
    const std::string pathMask = *folderText + "\\*";

    const MemoryFigures memory = measureMemory(pathMask);
    // Both read the tree once untimed, so every timed run finds it cached.
    timeFind(tree);
    timeListing(pathMask);
    std::vector<double> findTimes;
    std::vector<double> listingTimes;
    for (int i = 0; i < repetitions; ++i) {
        findTimes.push_back(timeFind(tree));
        listingTimes.push_back(timeListing(pathMask));
    }
    const double findMedian = median(findTimes);
    const double listingMedian = median(listingTimes);
    const double ratio = listingMedian / findMedian;

    std::printf("find -printf:   median %.3f s, best %.3f s (%d runs)\n", findMedian,
                *std::min_element(findTimes.begin(), findTimes.end()), repetitions);
    std::printf("GatherFileList: median %.3f s, best %.3f s (%d runs), %zu entries\n",
                listingMedian, *std::min_element(listingTimes.begin(), listingTimes.end()),
                repetitions, kFiles);
    std::printf("time ratio GatherFileList / find: %.2f (target at most %.1f)\n", ratio,
                kTimeTarget);
    std::printf("path texts: %zu bytes, %.1f per entry\n", memory.textBytes,
                static_cast<double>(memory.textBytes) / static_cast<double>(kFiles));
    std::printf("heap above the path texts: finished list %.1f bytes per entry, peak during "
                "the call %.1f bytes per entry (target at most %.0f)\n",
                memory.finishedPerEntry, memory.peakPerEntry, kBytesPerEntryTarget);
    const bool met = ratio <= kTimeTarget && memory.peakPerEntry <= kBytesPerEntryTarget;
    std::printf("%s\n", met ? "Both targets met." : "A target was missed.");
    return met ? 0 : 1;
}

} // namespace
} // namespace tavelin

int main(int argc, char** argv) {
    int repetitions = 5;
    const char* temporary = std::getenv("TMPDIR");
    std::filesystem::path in = temporary && *temporary ? temporary : "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--repetitions" && i + 1 < argc) {
            repetitions = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--in" && i + 1 < argc) {
            in = std::filesystem::absolute(argv[++i]);
        } else {
            std::fprintf(stderr, "Usage: %s [--repetitions N] [--in FOLDER]\n", argv[0]);
            return 2;
        }
    }
    try {
        return tavelin::run(repetitions, in);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavelin-listing-bench: %s\n", error.what());
        return 2;
    }
}
