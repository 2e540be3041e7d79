// A run that compresses 2,000 fresh files of mixed sizes (about 500 MB of
// compressible text) on a loop-mounted btrfs, against
// `btrfs filesystem defragment -r -f -czstd` over the same fresh files, in
// turns. Both are timed until the file system is synced: the defragment only
// starts the writing, while the run returns when it is done. Target: the run
// takes at most 1.10 times as long. Needs root.
#include "NullWindow.h"
#include "platform/posix/DriveMapping.h"
#include "run/RunControl.h"
#include "support/BtrfsMount.h"
#include "support/FileProbe.h"
#include "support/RunProgram.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace tavelin;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
constexpr int kRounds = 2;
constexpr double kTargetRatio = 1.10;
constexpr std::uint64_t kImageBytes = 1'500'000'000;

// Every hundredth file is 4 MB, the others between 8 KB and 408 KB.
std::size_t SizeOf(int file) {
    return file % 100 == 0 ? 4'000'000 : 8192 * (1 + static_cast<std::size_t>(file * 7919) % 50);
}

// Text that compresses well and differs from file to file.
std::uint64_t WriteFreshFiles(const fs::path& folder) {
    fs::remove_all(folder);
    std::uint64_t total = 0;
    std::string text;
    for (int file = 0; file < kFiles; ++file) {
        const fs::path path =
            folder / ("d" + std::to_string(file % 20)) / ("file-" + std::to_string(file) + ".txt");
        fs::create_directories(path.parent_path());
        const std::size_t size = SizeOf(file);
        text.clear();
        for (std::uint64_t line = 0; text.size() < size; ++line) {
            text += "record " + std::to_string(line * 31 + static_cast<std::uint64_t>(file)) +
                    " of file " + std::to_string(file) + ": status=ok, owner=tavelin, value=" +
                    std::to_string((line * 2654435761u) % 100000) + "\n";
        }
        text.resize(size);
        std::ofstream(path, std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(size));
        total += size;
    }
    // Both contenders start from data on disk and not in the page cache.
    sync();
    std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
    return total;
}

// The time the work takes until the file system holding folder has synced.
template <typename Work> double SecondsOf(const fs::path& folder, Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    syncfs(fd);
    close(fd);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool AllCompressed(const fs::path& folder) {
    for (int file = 0; file < kFiles; file += 97) {
        const fs::path path =
            folder / ("d" + std::to_string(file % 20)) / ("file-" + std::to_string(file) + ".txt");
        if (!test::HasEncodedExtents(path)) {
            std::fprintf(stderr, "not compressed: %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main() {
    std::string whyNot;
    const auto btrfs = test::BtrfsMount::Create("", kImageBytes, &whyNot);
    if (!btrfs) {
        std::fprintf(stderr, "cannot mount btrfs: %s\n", whyNot.c_str());
        return 2;
    }
    SetDriveRoot(btrfs->path());
    const fs::path folder = btrfs->path() / "set";

    double runSeconds = 0;
    double defragSeconds = 0;
    std::uint64_t bytes = 0;
    bool compressed = true;
    for (int round = 0; round < kRounds; ++round) {
        // Alternate who goes first, so neither gains from the order.
        for (int turn = 0; turn < 2; ++turn) {
            bytes = WriteFreshFiles(folder);
            if ((round + turn) % 2 == 0) {
                bench::NullWindow window;
                window.path = "C:\\set\\*";
                window.days = "-1"; // every file written before the click is older
                RunControl control(window, "C:\\");
                runSeconds += SecondsOf(folder, [&] { control.bGoClick(); });
                if (control.FLog.Count() != static_cast<std::size_t>(kFiles) + 3) {
                    std::fprintf(stderr, "unexpected run log:\n");
                    for (const std::string& line : control.FLog.Lines()) {
                        std::fprintf(stderr, "  %s\n", line.c_str());
                    }
                    return 2;
                }
            } else {
                std::string output;
                int status = 0;
                defragSeconds += SecondsOf(folder, [&] {
                    status = test::RunProgram({"btrfs", "filesystem", "defragment", "-r", "-f",
                                               "-czstd", folder.string()},
                                              output);
                });
                if (status != 0) {
                    std::fprintf(stderr, "btrfs defragment failed: %s\n", output.c_str());
                    return 2;
                }
            }
            compressed = compressed && AllCompressed(folder);
        }
    }
    const double ratio = runSeconds / defragSeconds;
    std::printf("compressing %d files, %.1f MB, %d rounds each: run %.2f s, btrfs defragment "
                "%.2f s, ratio %.3f; target <= %.2f: %s\n",
                kFiles, static_cast<double>(bytes) / 1e6, kRounds, runSeconds / kRounds,
                defragSeconds / kRounds, ratio, kTargetRatio,
                ratio <= kTargetRatio && compressed ? "met" : "MISSED");
    return ratio <= kTargetRatio && compressed ? 0 : 1;
}
