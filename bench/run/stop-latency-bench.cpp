// How long a click on Stop can wait before the window sees it during the pass
// of runs that compress on a loop-mounted btrfs: over 20,000 small files, and
// over one file of 1 GB. The window notes when it is pumped; the longest time
// between two pumps during the pass is the longest a click waits. One second
// into the pass it clicks Stop, from inside a pump as a user's click comes,
// and the time from the click to the run's end is taken as well.
// Target: 100 ms for the wait; the run ends within 100 ms plus the rewrite
// of one part of a file (8 MiB) per worker. Needs root.
#include "NullWindow.h"
#include "platform/posix/DriveMapping.h"
#include "run/RunControl.h"
#include "support/BtrfsMount.h"
#include "support/FileProbe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

using namespace tavelin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kTargetMilliseconds = 100;
constexpr std::uint64_t kImageBytes = 3'000'000'000;
constexpr auto kStopAfter = std::chrono::seconds(1);

// The window of a run: it notes each pump and, once the pass has gone on
// for a second, clicks Stop from inside a pump, as a user's click arrives.
class PumpTimingWindow : public bench::NullWindow {
public:
    std::function<void()> clickStop;
    mutable Clock::time_point passStart{};
    std::optional<Clock::time_point> stopClicked;
    std::optional<double> stopSeenAfterMs;
    double longestGapMs = 0;

    // The run reads the progress back from the window just before the pass.
    int Progress() const override {
        passStart = Clock::now();
        return 0;
    }

    // The pass shows each file's number in the caption; what follows it does not.
    void SetCaption(std::string_view text) override {
        if (passStart != Clock::time_point{} && !text.starts_with("("))
            m_passEnded = true;
    }

    void PumpMessages() override {
        const Clock::time_point now = Clock::now();
        if (m_lastPump && inPass())
            longestGapMs = std::max(longestGapMs, milliseconds(now - *m_lastPump));
        m_lastPump = now;
        if (passStart != Clock::time_point{} && !stopClicked && now - passStart > kStopAfter) {
            stopClicked = now;
            clickStop();
        }
    }

private:
    static double milliseconds(Clock::duration duration) {
        return std::chrono::duration<double, std::milli>(duration).count();
    }
    bool inPass() const { return passStart != Clock::time_point{} && !m_passEnded; }

    std::optional<Clock::time_point> m_lastPump;
    bool m_passEnded = false;
};

void WriteCompressibleFile(const fs::path& file, std::size_t size) {
    std::ofstream out(file, std::ios::binary);
    std::string text;
    for (std::uint64_t line = 0; text.size() < std::min<std::size_t>(size, 1 << 20); ++line)
        text += "record " + std::to_string(line * 7919 % 1000003) +
                " status=ok value=" + std::to_string(line * 2654435761u % 100000) + "\n";
    for (std::size_t written = 0; written < size;) {
        const std::size_t piece = std::min(text.size(), size - written);
        out.write(text.data(), static_cast<std::streamsize>(piece));
        written += piece;
    }
}

struct Outcome {
    double longestGapMs = 0;
    bool stopClicked = false;
    bool cancelled = false;
    double stopToEndMs = 0;
};

Outcome TimeRun(const std::string& folder) {
    sync();
    std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
    PumpTimingWindow window;
    window.path = "C:\\" + folder + "\\*";
    window.days = "-1"; // every file written before the click on Go is older
    RunControl control(window, "C:\\");
    window.clickStop = [&control] { control.bGoClick(); };
    control.bGoClick();
    const Clock::time_point ended = Clock::now();
    const std::vector<std::string> log = control.FLog.Lines();
    return {window.longestGapMs, window.stopClicked.has_value(),
            std::find(log.begin(), log.end(), "Cancelled...") != log.end(),
            window.stopClicked
                ? std::chrono::duration<double, std::milli>(ended - *window.stopClicked).count()
                : 0};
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
    fs::create_directories(btrfs->path() / "small");
    for (int file = 0; file < 20'000; ++file) {
        const fs::path folder = btrfs->path() / "small" / ("d" + std::to_string(file % 100));
        fs::create_directories(folder);
        WriteCompressibleFile(folder / ("f" + std::to_string(file)),
                              4096 + static_cast<std::size_t>(file * 7919 % 12288));
    }
    fs::create_directories(btrfs->path() / "large");
    WriteCompressibleFile(btrfs->path() / "large" / "one-gigabyte", 1'000'000'000);

    bool met = true;
    for (const char* folder : {"small", "large"}) {
        const Outcome outcome = TimeRun(folder);
        // A Stop during the pass ends it with "Cancelled...", also inside a large file.
        const bool ok = outcome.longestGapMs <= kTargetMilliseconds && outcome.cancelled;
        met = met && ok;
        std::printf("%s files: longest wait of a click during the pass %.1f ms (Stop %s%s, "
                    "the run ended %.1f ms after it); target %.0f ms: %s\n",
                    folder, outcome.longestGapMs, outcome.stopClicked ? "clicked" : "not clicked",
                    outcome.cancelled ? ", Cancelled..." : "", outcome.stopToEndMs,
                    kTargetMilliseconds, ok ? "met" : "MISSED");
    }
    SetDriveRoot("/");
    return met ? 0 : 1;
}
