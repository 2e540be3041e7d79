// A whole run on a real loop-mounted btrfs, with the real clock.
#include "run/RunControl.h"

#include "RecordingWindow.h"
#include "RunTestFiles.h"
#include "platform/Compression.h"
#include "platform/FileAttributes.h"
#include "platform/ProgramErrors.h"
#include "platform/SystemError.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/StatxAttributes.h"
#include "support/BtrfsMount.h"
#include "support/EntryState.h"
#include "support/FileAge.h"
#include "support/FileProbe.h"
#include "support/RecordingPrograms.h"
#include "support/RunCollectingOutput.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// One file of the end-to-end tree: how it is made before the run and what the run must leave.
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

// A file's content hash, modification time and mode, taken before the run for comparison
// afterwards.
struct Snapshot {
    std::string sha256;
    timespec modified;
    mode_t mode;
};

// lstat does not follow links; if it fails the test fails, and the zeroed mode is returned.
mode_t ModeOf(const fs::path& entry) {
    struct stat status {};
    EXPECT_EQ(lstat(entry.c_str(), &status), 0) << entry;
    return status.st_mode;
}

// Drops the numbering: everything up to the ')' and the blank after it.
std::string WithoutNumbering(const std::string& line) {
    return line.substr(line.find(')') + 2);
}

// The path in program syntax under C:\tree\, with slashes turned into backslashes.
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
            // Files that start compressed are compressed through the program's own call and
            // checked to really hold encoded extents.
            NtfsSetFileCompression(ProgramPath(sample.name), CompressionState::Default);
            ASSERT_TRUE(test::HasEncodedExtents(file)) << sample.name;
        }
        chmod(file.c_str(), sample.mode);
        // The age is set last, after the writes, the compression and the mode change.
        test::SetAgeInDays(file, sample.ageInDays);
    }
    // A file that cannot be compressed (copy-on-write off): the error line.
    const fs::path noCow = tree / "1" / "2" / "no-cow";
    fs::create_directories(noCow.parent_path());
    // The file is made empty first because btrfs applies the no-copy-on-write flag only to files
    // that hold no data yet; the data is appended afterwards.
    test::WriteFile(noCow, "");
    std::string output;
    ASSERT_EQ(test::RunCollectingOutput({"chattr", "+C", noCow.string()}, output), 0) << output;
    test::AppendToFile(noCow, test::CompressibleText(100'000));
    test::SetAgeInDays(noCow, 100);
    const fs::path fifo = tree / "fifo";
    // A FIFO is not a regular file: it is not listed and gets no log line, and the run must leave
    // its mode and time unchanged.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0620), 0);
    test::SetAgeInDays(fifo, 100);

    for (const fs::path& file : {noCow, fifo}) {
        // No content hash for these two; only their mode and time are compared later.
        before[file.string()] = {"", test::ModificationTime(file), ModeOf(file)};
    }
    for (const Sample& sample : kSamples) {
        const fs::path file = tree / sample.name;
        before[file.string()] = {test::Sha256Uncached(file), test::ModificationTime(file),
                                 ModeOf(file)};
    }

    const test::RecordingPrograms programs;
    test::RecordingWindow window;
    // Typed with a lower-case drive, which every log line keeps.
    window.path = "c:\\tree\\*";
    // The log folder is the mount root, where the saved log is read back below.
    RunControl control(window, "C:\\");
    control.bGoClick();

    // The log: the listing line, one line per file (two for the failed one) in
    // the walk's order, the defragmenter, the percentage and the summary.
    const Lines& log = control.FLog.Lines();
    // The listing line, one line for each of the 7 samples, two for the file that fails, then the
    // defragmenter line, the percentage and the summary: 13 lines.
    ASSERT_EQ(log.size(), 1u + std::size(kSamples) + 2u + 3u);
    EXPECT_EQ(log.front(), "Building File List... (takes about five minutes) - Waiting...");
    Lines fileLines;
    for (std::size_t i = 1; i < log.size() - 3; ++i) {
        fileLines.push_back(WithoutNumbering(log[i]));
    }
    Lines expectedFileLines;
    for (const Sample& sample : kSamples) {
        // substr(8) drops "C:\tree\", which is 8 characters, and the lower-case prefix the log
        // shows is put in its place.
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
    // The starting 1, the samples' 7,000,000 bytes and the failed file's 100,000; the FIFO adds
    // nothing.
    EXPECT_EQ(control.FTotalListedBytes, 1 + 7'000'000 + 100'000);

    for (const Sample& sample : kSamples) {
        const fs::path file = tree / sample.name;
        const Snapshot& was = before[file.string()];
        EXPECT_EQ(test::HasEncodedExtents(file), sample.compressedAfter) << sample.name;
        // Read bypassing the cache, so the bytes come from what is stored, whether it was
        // compressed or decompressed.
        EXPECT_EQ(test::Sha256Uncached(file), was.sha256) << sample.name;
        const timespec modified = test::ModificationTime(file);
        // The modification time must survive the change to the nanosecond.
        EXPECT_EQ(modified.tv_sec, was.modified.tv_sec) << sample.name;
        EXPECT_EQ(modified.tv_nsec, was.modified.tv_nsec) << sample.name;
        EXPECT_EQ(ModeOf(file), was.mode) << sample.name;
    }
    for (const fs::path& file : {noCow, fifo}) {
        const Snapshot& was = before[file.string()];
        EXPECT_EQ(ModeOf(file), was.mode) << file;
        // For these two, only whole seconds are compared.
        EXPECT_EQ(test::ModificationTime(file).tv_sec, was.modified.tv_sec) << file;
    }
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    EXPECT_FALSE(test::HasEncodedExtents(noCow));

    EXPECT_EQ(programs.waitForCalls(1), Lines{"defrag C: -f"});

    // The listing now reports the new states: a second run, started from the
    // window as it stands, has nothing to do but fail the same file again.
    window.doDefrag = false;
    // A new control on the same window, so the same path and days apply, with the defragmenter
    // off.
    RunControl again(window, "C:\\");
    again.bGoClick();
    // The listing, 7 sample lines, the failed file's two lines, the percentage and the summary:
    // 12.
    ASSERT_EQ(again.FLog.Count(), 1u + std::size(kSamples) + 2u + 2u);
    // Indexes 1 to 7 are the samples, since the failed file, in the deepest folder, is listed
    // last.
    for (std::size_t i = 1; i <= std::size(kSamples); ++i) {
        EXPECT_TRUE(
            WithoutNumbering(again.FLog.Lines()[i]).starts_with("No Action Necessary... - "))
            << again.FLog.Lines()[i];
    }
    EXPECT_EQ(again.FLog.Lines().back(), "Done.  Log file saved to Tavelin.log. - Files Checked:8  "
                                         "Comp'd:0MB  Decomp'd:0MB   N/A:7MB");
}

// The compressed bit of the entry's attribute word, as a listing sees it.
bool IsMarkedCompressed(const fs::path& entry) {
    struct statx status {};
    // Not following links, and turned into an attribute word the way the listing builds it for an
    // entry.
    EXPECT_EQ(statx(AT_FDCWD, entry.c_str(), AT_SYMLINK_NOFOLLOW, posix::kStatxMask, &status), 0);
    return posix::AttributeWordFromStatx(status, entry.filename().string()) & faCompressed;
}

// Young compressed files on a file system with room for two and a half of
// them decompressed. Each file the run could not decompress has its error
// line, for lack of room or, where btrfs found less room than it reported,
// for a full disk, and stays compressed, marked as such; none is reported
// done with data still compressed.
TEST(RunEndToEnd, DecompressionShortOfSpaceFailsAndLeavesTheFileCompressedAndMarked) {
    std::string whyNot;
    // Mounted with zstd compression on a file system of 130,000,000 bytes.
    const auto btrfs = test::BtrfsMount::Create("compress=zstd", 130'000'000, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(btrfs, whyNot);
    SetDriveRoot(btrfs->path());
    constexpr int kFiles = 12;
    constexpr std::size_t kFileBytes = 1'000'000;
    const fs::path tree = btrfs->path() / "tree";
    fs::create_directories(tree);
    const std::string text = test::CompressibleText(kFileBytes);
    std::vector<std::string> names;
    for (int index = 0; index < kFiles; ++index) {
        names.push_back("young" + std::to_string(index));
        test::WriteFile(tree / names.back(), text);
        // Compressed while young, so the run decompresses each one.
        NtfsSetFileCompression(ProgramPath(names.back()), CompressionState::Default);
    }
    // Room for some of the files, once the rest of the space is taken.
    const fs::path room = btrfs->path() / "room";
    // The noise written to "room" takes 2.5 files' worth of space, "fill" then takes whatever is
    // left, and removing "room" frees about 2.5 MB. sync makes the freed space count before the
    // run starts.
    ASSERT_NO_FATAL_FAILURE(test::WriteNoise(room, 5 * kFileBytes / 2));
    ASSERT_NO_FATAL_FAILURE(test::WriteNoise(btrfs->path() / "fill", UINT64_MAX));
    fs::remove(room);
    sync();

    test::RecordingWindow window;
    window.path = "C:\\tree\\*";
    window.doDefrag = false;
    RunControl control(window, "C:\\");
    control.bGoClick();

    const std::string digest = test::Sha256(text);
    int failed = 0;
    int done = 0;
    for (const std::string& name : names) {
        const fs::path file = tree / name;
        // The lines the pass wrote for this file: one when the change succeeded, two when it
        // failed.
        const Lines lines = test::PassLinesFor(control.FLog.Lines(), ProgramPath(name));
        ASSERT_FALSE(lines.empty()) << name;
        EXPECT_EQ(lines.front(), "Decompressing... - " + ProgramPath(name));
        if (lines.size() == 1) {
            ++done;
            EXPECT_FALSE(test::HasEncodedExtents(file)) << name;
            EXPECT_FALSE(IsMarkedCompressed(file)) << name;
        } else {
            ++failed;
            EXPECT_TRUE(lines.back() == "ERROR: " + SystemErrorText(kErrorNoRoomToDecompress) +
                                            " - " + ProgramPath(name) ||
                        lines.back() == "ERROR: No space left on device - " + ProgramPath(name))
                << lines.back();
            EXPECT_TRUE(test::HasEncodedExtents(file)) << name;
            EXPECT_TRUE(IsMarkedCompressed(file)) << name;
        }
        // The content stays the same whichever way the file ended up.
        EXPECT_EQ(test::Sha256Uncached(file), digest) << name;
    }
    // Both outcomes must occur, or the space limit did not test anything.
    EXPECT_GT(failed, 0);
    EXPECT_GT(done, 0);
}

// The space btrfs counts for the entries: total, exclusive and shared bytes.
std::string SpaceTaken(const std::vector<fs::path>& entries) {
    // The raw byte counts from btrfs for all entries at once; the output text as a whole is
    // compared before and after the run.
    std::vector<std::string> command = {"btrfs", "filesystem", "du", "-s", "--raw"};
    for (const fs::path& entry : entries)
        command.push_back(entry.string());
    std::string output;
    EXPECT_EQ(test::RunCollectingOutput(command, output), 0) << output;
    return output;
}

// Files that share their data with a snapshot or with reflink copies are
// left alone, as rewriting them would unshare the data: the space the file
// system counts stays as it was, and each has its error line.
TEST(RunEndToEnd, FilesSharingTheirDataKeepItSharedAndAreReportedSo) {
    std::string whyNot;
    const auto btrfs = test::BtrfsMount::Create("", &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(btrfs, whyNot);
    SetDriveRoot(btrfs->path());
    const fs::path volume = btrfs->path() / "volume";
    const fs::path tree = volume / "tree";
    const fs::path outside = btrfs->path() / "outside";
    std::string output;
    // A subvolume of its own, so that it can be snapshotted.
    ASSERT_EQ(test::RunCollectingOutput({"btrfs", "subvolume", "create", volume.string()}, output),
              0)
        << output;
    fs::create_directories(tree);
    fs::create_directories(outside);
    const auto write = [](const fs::path& file, double ageInDays) {
        test::WriteFile(file, test::CompressibleText(1'000'000));
        test::SetAgeInDays(file, ageInDays);
    };
    const auto reflink = [&](const fs::path& from, const fs::path& to) {
        // The copies share their extents with the source, and keep its times, so they are just as
        // old.
        ASSERT_EQ(test::RunCollectingOutput({"cp", "--reflink=always", "--preserve=timestamps",
                                             from.string(), to.string()},
                                            output),
                  0)
            << output;
    };
    write(tree / "old in the snapshot", 100);
    write(tree / "young compressed in the snapshot", 1);
    NtfsSetFileCompression("C:\\volume\\tree\\young compressed in the snapshot",
                           CompressionState::Default);
    // The age is set again after the compression change, before the snapshot is taken.
    test::SetAgeInDays(tree / "young compressed in the snapshot", 1);
    // Taken after the first two files were written, so both share their data with the snapshot.
    ASSERT_EQ(test::RunCollectingOutput({"btrfs", "subvolume", "snapshot", volume.string(),
                                         (btrfs->path() / "snapshot").string()},
                                        output),
              0)
        << output;
    write(tree / "old reflinked", 100);
    ASSERT_NO_FATAL_FAILURE(reflink(tree / "old reflinked", tree / "old reflink copy"));
    write(outside / "source", 100);
    ASSERT_NO_FATAL_FAILURE(reflink(outside / "source", tree / "old partly shared"));
    // The appended 300,000 bytes are the file's own, so only part of its data is shared; the age
    // is then set again.
    test::AppendToFile(tree / "old partly shared", test::CompressibleText(300'000));
    test::SetAgeInDays(tree / "old partly shared", 100);
    // Shares nothing, so the run compresses it as usual.
    write(tree / "old of its own", 100);

    const std::vector<std::string> sharing = {"old in the snapshot",
                                              "young compressed in the snapshot", "old reflinked",
                                              "old reflink copy", "old partly shared"};
    // The snapshot and the outside folder are measured too, so any data that stopped being shared
    // would show on either side.
    std::vector<fs::path> measured = {btrfs->path() / "snapshot", outside};
    std::map<std::string, std::vector<test::Extent>> extentsBefore;
    for (const std::string& name : sharing) {
        measured.push_back(tree / name);
        extentsBefore[name] = test::ExtentsOf(tree / name);
    }
    const std::string spaceBefore = SpaceTaken(measured);

    test::RecordingWindow window;
    window.path = "C:\\volume\\tree\\*";
    window.doDefrag = false;
    RunControl control(window, "C:\\");
    control.bGoClick();

    EXPECT_EQ(SpaceTaken(measured), spaceBefore);
    for (const std::string& name : sharing) {
        const std::string path = "C:\\volume\\tree\\" + name;
        const Lines lines = test::PassLinesFor(control.FLog.Lines(), path);
        // The change line and its error line for each sharing file.
        ASSERT_EQ(lines.size(), 2u) << name;
        EXPECT_EQ(lines.back(), "ERROR: The data is shared with a snapshot or another file, so "
                                "rewriting it would take more space, not less - " +
                                    path);
        // The extents match before and after, so the file's data was not rewritten.
        EXPECT_EQ(test::ExtentsOf(tree / name), extentsBefore[name]) << name;
    }
    EXPECT_EQ(test::PassLinesFor(control.FLog.Lines(), "C:\\volume\\tree\\old of its own"),
              Lines{"Compressing... - C:\\volume\\tree\\old of its own"});
    EXPECT_TRUE(test::HasEncodedExtents(tree / "old of its own"));
}

} // namespace
} // namespace tavelin
