// A whole run on a real loop-mounted btrfs, with the real clock.
#include "run/RunControl.h"

#include "RecordingWindow.h"
#include "RunTestFiles.h"
#include "platform/Compression.h"
#include "platform/posix/DriveMapping.h"
#include "support/BtrfsMount.h"
#include "support/FileProbe.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct Sample {
    const char* name;
    std::size_t size;
    double ageInDays;
    bool compressedBefore;
    mode_t mode;
    bool compressedAfter;
    const char* lineKind; // what the pass logs for it
};

// Sizes are chosen so the summary shows 3 MB compressed, 3.5 MB (shown as 4)
// decompressed and 0.5 MB (plus the 1, shown as 1) left as it was.
const Sample kSamples[] = {
    {"old-plain", 1'500'000, 100, false, 0644, true, "Compressing..."},
    {"young-plain", 200'000, 1, false, 0644, false, "No Action Necessary..."},
    {"old-compressed", 300'000, 100, true, 0644, true, "No Action Necessary..."},
    {"young-compressed", 2'500'000, 1, true, 0600, false, "Decompressing..."},
    {"sub/old-read-only", 1'000'000, 100, false, 0444, true, "Compressing..."},
    {"sub/young-read-only-compressed", 1'000'000, 1, true, 0440, false, "Decompressing..."},
    {".hidden/old-in-hidden-folder", 500'000, 100, false, 0640, true, "Compressing..."},
};

struct Snapshot {
    std::string sha256;
    timespec modified;
    mode_t mode;
};

mode_t ModeOf(const fs::path& entry) {
    struct stat status {};
    EXPECT_EQ(lstat(entry.c_str(), &status), 0) << entry;
    return status.st_mode;
}

std::string WithoutNumbering(const std::string& line) {
    return line.substr(line.find(')') + 2);
}

std::string ProgramPath(const std::string& relative) {
    std::string path = "C:\\tree\\" + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

TEST(RunEndToEnd, RunOnBtrfsLeavesEachFileInTheDecidedStateWithItsBytesTimesAndModes) {
    std::string whyNot;
    // No compress= option: only what the run compresses is stored compressed.
    const auto btrfs = test::BtrfsMount::Create("", &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(btrfs, whyNot);
    SetDriveRoot(btrfs->path());
    const fs::path tree = btrfs->path() / "tree";

    std::map<std::string, Snapshot> before;
    for (const Sample& sample : kSamples) {
        const fs::path file = tree / sample.name;
        fs::create_directories(file.parent_path());
        test::WriteFile(file, test::CompressibleText(sample.size));
        if (sample.compressedBefore) {
            NtfsSetFileCompression(ProgramPath(sample.name), CompressionState::Default);
            ASSERT_TRUE(test::HasEncodedExtents(file)) << sample.name;
        }
        chmod(file.c_str(), sample.mode);
        test::SetAgeInDays(file, sample.ageInDays);
    }
    // A file that cannot be compressed (copy-on-write off): the error line.
    const fs::path noCow = tree / "1" / "2" / "no-cow";
    fs::create_directories(noCow.parent_path());
    test::WriteFile(noCow, "");
    std::string output;
    ASSERT_EQ(test::RunProgram({"chattr", "+C", noCow.string()}, output), 0) << output;
    test::AppendToFile(noCow, test::CompressibleText(100'000));
    test::SetAgeInDays(noCow, 100);
    const fs::path fifo = tree / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0620), 0);
    test::SetAgeInDays(fifo, 100);

    for (const fs::path& file : {noCow, fifo}) {
        before[file.string()] = {"", test::ModificationTime(file), ModeOf(file)};
    }
    for (const Sample& sample : kSamples) {
        const fs::path file = tree / sample.name;
        before[file.string()] = {test::Sha256Uncached(file), test::ModificationTime(file),
                                 ModeOf(file)};
    }

    const fs::path record = btrfs->path() / "defrag-arguments";
    test::InstallRecordingProgram(btrfs->path() / "bin", "defrag", record);
    test::RecordingWindow window;
    window.path = "c:\\tree\\*";
    RunControl control(window, "C:\\");
    control.bGoClick();

    // The log: the listing line, one line per file (two for the failed one) in
    // the walk's order, the defragmenter, the percentage and the summary.
    const Lines& log = control.FLog;
    ASSERT_EQ(log.size(), 1u + std::size(kSamples) + 2u + 3u);
    EXPECT_EQ(log.front(), "Building File List... (takes about five minutes) - Waiting...");
    Lines fileLines;
    for (std::size_t i = 1; i < log.size() - 3; ++i) {
        fileLines.push_back(WithoutNumbering(log[i]));
    }
    Lines expectedFileLines;
    for (const Sample& sample : kSamples) {
        expectedFileLines.push_back(std::string(sample.lineKind) + " - c:\\tree\\" +
                                    ProgramPath(sample.name).substr(8));
    }
    expectedFileLines.push_back("Compressing... - c:\\tree\\1\\2\\no-cow");
    expectedFileLines.push_back("ERROR: Invalid argument - c:\\tree\\1\\2\\no-cow");
    std::sort(fileLines.begin(), fileLines.end());
    std::sort(expectedFileLines.begin(), expectedFileLines.end());
    EXPECT_EQ(fileLines, expectedFileLines);
    // The failed file is the last one listed: the deepest folder comes last.
    EXPECT_EQ(log[log.size() - 5], "(7/7) Compressing... - c:\\tree\\1\\2\\no-cow");
    EXPECT_EQ(log[log.size() - 4], "(7/7) ERROR: Invalid argument - c:\\tree\\1\\2\\no-cow");
    EXPECT_EQ(log[log.size() - 3], "Launching defragmenter... - Waiting...");
    EXPECT_EQ(log[log.size() - 2], "Percent of Files Compressed: 47%");
    EXPECT_EQ(log.back(), "Done.  Log file saved to Tavelin.log. - Files Checked:8  Comp'd:3MB  "
                          "Decomp'd:4MB   N/A:1MB");
    std::string bytes;
    for (const std::string& line : log) {
        bytes += line + "\r\n";
    }
    EXPECT_EQ(test::ReadBytes(btrfs->path() / "Tavelin.log"), bytes);
    EXPECT_EQ(control.FTotalListedBytes, 1 + 7'000'000 + 100'000);

    for (const Sample& sample : kSamples) {
        const fs::path file = tree / sample.name;
        const Snapshot& was = before[file.string()];
        EXPECT_EQ(test::HasEncodedExtents(file), sample.compressedAfter) << sample.name;
        EXPECT_EQ(test::Sha256Uncached(file), was.sha256) << sample.name;
        const timespec modified = test::ModificationTime(file);
        EXPECT_EQ(modified.tv_sec, was.modified.tv_sec) << sample.name;
        EXPECT_EQ(modified.tv_nsec, was.modified.tv_nsec) << sample.name;
        EXPECT_EQ(ModeOf(file), was.mode) << sample.name;
    }
    for (const fs::path& file : {noCow, fifo}) {
        const Snapshot& was = before[file.string()];
        EXPECT_EQ(ModeOf(file), was.mode) << file;
        EXPECT_EQ(test::ModificationTime(file).tv_sec, was.modified.tv_sec) << file;
    }
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    EXPECT_FALSE(test::HasEncodedExtents(noCow));

    ASSERT_TRUE(test::WaitForFile(record));
    EXPECT_EQ(test::ReadBytes(record), "C:\n-f\n");

    // The listing now reports the new states: a second run has nothing to do
    // but fail the same file again.
    window.doDefrag = false;
    control.bGoClick();
    ASSERT_EQ(control.FLog.size(), 1u + std::size(kSamples) + 2u + 2u);
    for (std::size_t i = 1; i <= std::size(kSamples); ++i) {
        EXPECT_TRUE(WithoutNumbering(control.FLog[i]).starts_with("No Action Necessary... - "))
            << control.FLog[i];
    }
    EXPECT_EQ(control.FLog.back(), "Done.  Log file saved to Tavelin.log. - Files Checked:8  "
                                   "Comp'd:0MB  Decomp'd:0MB   N/A:7MB");
}

} // namespace
} // namespace tavelin
