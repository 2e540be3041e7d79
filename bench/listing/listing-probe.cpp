// The program the listing benchmark times as a whole process, as it times
// find and du: lists a folder as a run does and prints how many files it
// found. Usage:
//   tavelin-listing-probe FOLDER [--read-ahead THREADS]
//   tavelin-listing-probe FOLDER --run
// With --run it performs a whole run over the folder instead (a window that
// shows nothing, files too young to change), and prints the run's peak
// memory: the process's peak resident set during the run above what it held
// before, the bytes of the listed paths, and the number of files.
#include "../run/NullWindow.h"
#include "filelist/GatherFileList.h"
#include "platform/FileAttributes.h"
#include "platform/TickCount.h"
#include "platform/posix/DriveMapping.h"
#include "run/RunControl.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavelin {
namespace {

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

// A figure of /proc/self/status, in bytes.
std::size_t statusBytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == name + ":") {
            std::size_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    throw std::runtime_error("no " + name + " in /proc/self/status");
}

// Lists as the run does, with the read-ahead threads given or GatherFileList's own.
std::size_t list(const std::string& pathMask, std::optional<unsigned> readAheadThreads,
                 std::size_t* textBytes) {
    constexpr TGatherOptions options = lfFullPaths | lfRecurse | lfAttachInfo;
    TStringList list;
    const bool listed = readAheadThreads
                            ? GatherFileListReadingAhead(*readAheadThreads, pathMask, 63, list,
                                                         TAttrMatchMode::mmCustom, options, "",
                                                         runFileFilter, runStopPoll)
                            : GatherFileList(pathMask, 63, list, TAttrMatchMode::mmCustom, options,
                                             "", runFileFilter, runStopPoll);
    if (!listed)
        throw std::runtime_error("listing stopped");
    if (textBytes) {
        *textBytes = 0;
        for (std::size_t i = 0; i < list.Count(); ++i)
            *textBytes += list.Strings(i).size();
    }
    return list.Count();
}

void wholeRun(const std::string& pathMask, const std::filesystem::path& logFolder) {
    // The peak is counted from here on.
    std::ofstream("/proc/self/clear_refs") << "5\n";
    const std::size_t before = statusBytes("VmRSS");
    {
        bench::NullWindow window;
        window.path = pathMask;
        window.days = "36500";
        RunControl control(window, *FromPosixPath(logFolder.string()) + "\\");
        control.bGoClick();
        if (control.FLog.Count() < 4)
            throw std::runtime_error("the run listed nothing");
    }
    const std::size_t peak = statusBytes("VmHWM");
    std::size_t textBytes = 0;
    const std::size_t files = list(pathMask, std::nullopt, &textBytes);
    std::printf("peak %zu before %zu texts %zu files %zu\n", peak - before, before, textBytes,
                files);
}

} // namespace
} // namespace tavelin

int main(int argc, char** argv) {
    using namespace tavelin;
    if (argc < 2) {
        std::fprintf(stderr, "Usage: %s FOLDER [--read-ahead THREADS | --run]\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
        SetDriveRoot("/");
        const std::string pathMask = *FromPosixPath(folder.string()) + "\\*";
        const std::string option = argc > 2 ? argv[2] : "";
        if (option == "--run") {
            wholeRun(pathMask, argc > 3 ? argv[3] : std::filesystem::temp_directory_path());
        } else {
            std::optional<unsigned> threads;
            if (option == "--read-ahead" && argc > 3)
                threads = static_cast<unsigned>(std::atoi(argv[3]));
            std::printf("%zu files\n", list(pathMask, threads, nullptr));
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavelin-listing-probe: %s\n", error.what());
        return 1;
    }
}
