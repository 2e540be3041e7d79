// The real command-line program run as an administrator runs it: over real
// btrfs, tmpfs and ext4 mounts, its exit status, its standard output and
// error, its log, and what it leaves on the disk.
#include "CliProcess.h"
#include "run/RunTexts.h"
#include "support/Attacker.h"
#include "support/BtrfsMount.h"
#include "support/EntryState.h"
#include "support/FileAge.h"
#include "support/FileProbe.h"
#include "support/FileWriting.h"
#include "support/RunCollectingOutput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <map>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin::test {
namespace {

namespace fs = std::filesystem;

// Age in days for old files. It is past the 90-day default that the ParseCommandLine tests show,
// so runs without --days take these files.
constexpr double kOld = 200;

// A missing file gives an empty string, which is what Log returns when no log was written.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Half text, half noise, block by block: data that shrinks to about half.
std::string HalfCompressible(std::size_t length, unsigned seed) {
    // A fixed seed gives the same noise every time, so the sizes measured stay the same from run
    // to run.
    std::mt19937 random(seed);
    const std::string text = CompressibleText(4096);
    std::string data;
    // Each round adds 4096 bytes of text and 4096 of noise. For 300,000 bytes that takes 37
    // rounds, or 303,104 bytes, which resize then cuts to 300,000.
    while (data.size() < length) {
        data += text;
        for (int byte = 0; byte < 4096; ++byte)
            data.push_back(static_cast<char>(random()));
    }
    data.resize(length);
    return data;
}

// Text, noise and data between the two, and many files of a sector or less,
// which btrfs keeps in its metadata once compressed; every file old enough
// to compress.
void MakeMixedTree(const fs::path& root) {
    fs::create_directories(root / "docs" / "deep");
    fs::create_directories(root / "media");
    fs::create_directories(root / "headers");
    // Headers run from 1000 to 4192 bytes (1000 + 399 × 8).
    for (std::size_t index = 0; index < 400; ++index)
        WriteFile(root / "headers" / ("h" + std::to_string(index) + ".h"),
                  CompressibleText(1000 + index * 8));
    // Texts run from 150,000 to 590,000 bytes.
    for (int index = 0; index < 12; ++index)
        WriteFile(root / "docs" / ("text" + std::to_string(index) + ".txt"),
                  CompressibleText(150'000 + 40'000 * static_cast<std::size_t>(index)));
    WriteFile(root / "docs" / "deep" / "mixed.dat", HalfCompressible(6'000'000, 1));
    WriteFile(root / "docs" / "deep" / "small-mixed.dat", HalfCompressible(300'000, 2));
    WriteNoise(root / "media" / "photo.raw", 4'000'000);
    // Ages are set once every file is written. Only regular files are changed, so folders keep
    // their times.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            SetAgeInDays(entry.path(), kOld);
}

// Keyed by path, so two maps are equal only when the same entries exist below root with the same
// states. Root itself is not included.
std::map<fs::path, EntryState> StatesBelow(const fs::path& root) {
    std::map<fs::path, EntryState> states;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        states.emplace(entry.path(), EntryState::Of(entry.path()));
    return states;
}

// compsize's "Disk Usage" of the whole tree, in bytes.
long long CompsizeDiskBytes(const fs::path& root) {
    // -b makes compsize print plain byte counts. The third field of its TOTAL line, after the
    // label and the percentage, is read as the disk bytes.
    std::string output;
    EXPECT_EQ(RunCollectingOutput({"compsize", "-b", root.string()}, output), 0) << output;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("TOTAL")) {
            std::istringstream fields(line);
            std::string total;
            std::string share;
            long long bytes = -1;
            fields >> total >> share >> bytes;
            return bytes;
        }
    }
    // With no TOTAL line, the test fails showing compsize's output, and -1 is returned.
    ADD_FAILURE() << output;
    return -1;
}

bool IsImmutable(int flags) {
    return (flags & FS_IMMUTABLE_FL) != 0;
}

// FS_IOC_SETFLAGS replaces the file's whole flag set, so passing 0 clears immutability and every
// other flag.
void SetInodeFlags(const fs::path& file, int flags) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << file;
    EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << file;
    close(fd);
}

// Gives 0 when the call fails, with the failure recorded.
int InodeFlags(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    EXPECT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0) << file;
    close(fd);
    return flags;
}

// FS_COMPR_FL is the per-file compression flag; the tests take it as the sign that a file was
// compressed.
bool IsMarkedCompressed(const fs::path& file) {
    return (InodeFlags(file) & FS_COMPR_FL) != 0;
}

// Counts newline characters, so a last line without one is not counted.
std::size_t LineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class CliRun : public ::testing::Test {
protected:
    // Each test gets a fresh btrfs mount with zstd compression. The test is skipped, with the
    // reason, when the mount cannot be made.
    void SetUp() override {
        std::string whyNot;
        m_mount = BtrfsMount::Create("compress=zstd", &whyNot);
        TAVELIN_SKIP_WITHOUT_MOUNT(m_mount, whyNot);
        root = m_mount->path() / "data";
        fs::create_directories(root);
        // The log lives in a scratch folder off the mount, so it never lies among the files a run
        // goes through.
        log = m_scratch.path() / "tavelin.log";
    }

    std::string Log() const { return ReadText(log); }

    std::unique_ptr<BtrfsMount> m_mount;
    TempDir m_scratch;
    fs::path root;
    fs::path log;
};

TEST_F(CliRun, DryRunChangesNothingAndEstimatesTheRunWithinFivePerCent) {
    MakeMixedTree(root);
    const std::map<fs::path, EntryState> before = StatesBelow(root);

    const CliOutcome dry = RunCli({"--dry-run", "--json", "--log", log.string(), root.string()});
    ASSERT_EQ(dry.status, 0) << dry.errors;
    EXPECT_EQ(dry.errors, "");
    EXPECT_EQ(StatesBelow(root), before);
    // The log must name files the run would compress and never a file being compressed.
    EXPECT_NE(Log().find(") Would compress... - "), std::string::npos) << Log();
    EXPECT_EQ(Log().find(") Compressing..."), std::string::npos) << Log();
    // 415 is every file MakeMixedTree writes: 400 headers, 12 texts, two mixed files and the
    // photo. So the dry run counts the noise file too.
    EXPECT_EQ(JsonNumber(dry.output, "compressed", "files"), 415) << dry.output;

    const CliOutcome run = RunCli({"--json", "--log", log.string(), root.string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const auto estimated = JsonNumber(dry.output, "disk", "disk_bytes_after");
    const auto measuredBefore = JsonNumber(run.output, "disk", "disk_bytes_before");
    const auto after = JsonNumber(run.output, "disk", "disk_bytes_after");
    ASSERT_TRUE(estimated && measuredBefore && after) << dry.output << run.output;
    // Both runs start from the same tree, so the dry run's measure of it must match the real
    // run's.
    EXPECT_EQ(JsonNumber(dry.output, "disk", "disk_bytes_before"), measuredBefore);
    // Every file was compressed, so the run's figure is the whole tree's.
    EXPECT_EQ(*after, CompsizeDiskBytes(root));
    // The run must save more than a quarter: with 12,000,000 bytes before, it must end under
    // 9,000,000.
    EXPECT_LT(*after, *measuredBefore * 3 / 4);
    // The estimate may miss by up to 5% of the result. For 8,000,000 bytes after, anything from
    // 7,600,000 to 8,400,000 passes.
    EXPECT_NEAR(static_cast<double>(*estimated), static_cast<double>(*after),
                static_cast<double>(*after) * 0.05)
        << dry.output << "\n"
        << run.output;
}

TEST_F(CliRun, ChangesOnlyWhatItChoosesAndCountsWhatItLeft) {
    fs::create_directories(root / ".snapshots");
    fs::create_directories(root / "keep");
    // small.txt takes the first 5000 bytes of this text, below the 8K (8192-byte) minimum the run
    // is given.
    const std::string text = CompressibleText(300'000);
    const struct {
        const char* name;
        double days;
        bool readOnly;
        // Its state stays as it was; else it is compressed.
        bool leftAlone;
    } files[] = {
        {"old.txt", kOld, false, false},        {"old-read-only.txt", kOld, true, false},
        {"young-read-only.txt", 1, true, true}, {".snapshots/old.txt", kOld, false, true},
        {"keep/old.iso", kOld, false, true},    {"small.txt", kOld, false, true},
        {"noise.bin", kOld, false, true},
    };
    for (const auto& file : files) {
        const fs::path path = root / file.name;
        if (fs::path(file.name).filename() == "noise.bin")
            WriteNoise(path, 1'000'000);
        else
            WriteFile(path,
                      fs::path(file.name).filename() == "small.txt" ? text.substr(0, 5000) : text);
        if (file.readOnly)
            fs::permissions(path,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        SetAgeInDays(path, file.days);
    }
    const std::map<fs::path, EntryState> before = StatesBelow(root);

    // The two excludes use both option forms. Only old.txt and old-read-only.txt should be
    // compressed: young-read-only.txt is one day old, .snapshots and *.iso are excluded, small.txt
    // is under 8K and noise.bin does not compress.
    const CliOutcome run =
        RunCli({"--json", "--exclude", ".snapshots", "--exclude=*.iso", "--min-size", "8K",
                "--skip-incompressible", "--log", log.string(), root.string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    for (const auto& file : files) {
        const fs::path path = root / file.name;
        if (file.leftAlone) {
            EXPECT_EQ(EntryState::Of(path), before.at(path)) << file.name;
        } else {
            EXPECT_TRUE(IsMarkedCompressed(path)) << file.name;
            // A read-only file that is compressed still has the permission bits it had.
            EXPECT_EQ(EntryState::Of(path).mode, before.at(path).mode) << file.name;
        }
    }
    // Checked is 5: the seven files less the two excluded. Compressed is 2, and skipped is 2
    // (small.txt and noise.bin), so the young file counts as checked only.
    EXPECT_EQ(JsonNumber(run.output, "checked", "files"), 5) << run.output;
    EXPECT_EQ(JsonNumber(run.output, "compressed", "files"), 2) << run.output;
    EXPECT_EQ(JsonNumber(run.output, "skipped", "files"), 2) << run.output;
    EXPECT_EQ(JsonNumber(run.output, "failed", "files"), 0) << run.output;
    const std::string written = Log();
    EXPECT_NE(written.find(std::string(kSkippedBelowMinimum) + " - C:"), std::string::npos)
        << written;
    EXPECT_NE(written.find(std::string(kSkippedIncompressible) + " - C:"), std::string::npos)
        << written;
    // Excluded paths do not even appear in the log.
    EXPECT_EQ(written.find("snapshots"), std::string::npos) << written;
    EXPECT_EQ(written.find(".iso"), std::string::npos) << written;
}

TEST_F(CliRun, ListsEveryPathIntoOneLogAndOneSummary) {
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    for (const char* name : {"a/one.txt", "a/two.txt", "b/three.txt"}) {
        WriteFile(root / name, CompressibleText(100'000));
        SetAgeInDays(root / name, kOld);
    }
    const CliOutcome run =
        RunCli({"--log", log.string(), (root / "a").string(), (root / "b" / "*.txt").string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("Files checked:    3\n"), std::string::npos) << run.output;
    // 300.0 kB is three files of 100,000 bytes, counted in units of 1000.
    EXPECT_NE(run.output.find("Compressed:       3 files, 300.0 kB\n"), std::string::npos)
        << run.output;
    const std::string written = Log();
    // The first and last positions of kBuildingFileList differ only when it appears at least
    // twice: once for each path, in one log.
    EXPECT_NE(written.find(kBuildingFileList), written.rfind(kBuildingFileList)) << written;
    EXPECT_NE(written.find("(0/0) Compressing... - C:"), std::string::npos) << written;
    for (const char* name : {"a/one.txt", "a/two.txt", "b/three.txt"})
        EXPECT_TRUE(IsMarkedCompressed(root / name)) << name;
}

// What an administrator's scheduler sees: the exit status, and on standard
// error a message only when something went wrong.
TEST_F(CliRun, ExitStatusTellsWhatHappened) {
    std::string whyNot;
    const auto memory = LoopMount::Create("tmpfs", "size=8m", 0, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(memory, whyNot);
    // 64ull << 20 is a 64 MiB ext4 image; with tmpfs, these give folders where the file system is
    // not btrfs.
    const auto ext4 = LoopMount::Create("ext4", "", 64ull << 20, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(ext4, whyNot);
    const struct {
        const char* name;
        std::function<std::vector<std::string>()> arrange;
        int status;
        // Lines on standard error.
        std::size_t errorLines;
        // The log was written.
        bool logged;
        // The old file on btrfs was compressed.
        bool compressed;
    } cases[] = {
        {"handled", [&] { return std::vector<std::string>{root.string()}; }, 0, 0, true, true},
        {"unknown option",
         [&] {
             // An unknown option gives status 2, two lines on standard error and no log.
             return std::vector<std::string>{"--fast", root.string()};
         },
         2, 2, false, false},
        {"no such folder", [&] { return std::vector<std::string>{(root / "missing").string()}; }, 2,
         1, false, false},
        {"tmpfs, which cannot compress",
         [&] {
             WriteFile(memory->path() / "old.txt", CompressibleText(10'000));
             SetAgeInDays(memory->path() / "old.txt", kOld);
             return std::vector<std::string>{memory->path().string()};
         },
         4, 1, true, false},
        {"ext4 beside btrfs: nothing is changed on either",
         [&] {
             // The status is 4, and old.txt on btrfs stays uncompressed. So a path that cannot be
             // handled stops the run before any file changes.
             WriteFile(ext4->path() / "old.txt", CompressibleText(10'000));
             SetAgeInDays(ext4->path() / "old.txt", kOld);
             return std::vector<std::string>{root.string(), ext4->path().string()};
         },
         4, 1, true, false},
        {"log that cannot be saved",
         [&] {
             // The log's folder does not exist. The file is still compressed, but the status is 4.
             log = m_scratch.path() / "missing" / "tavelin.log";
             return std::vector<std::string>{root.string()};
         },
         4, 1, false, true},
        {"a file that cannot be changed",
         [&] {
             // An immutable old.txt cannot be changed: the status is 1, with one error line, and
             // the log is still written.
             SetInodeFlags(root / "old.txt", FS_IMMUTABLE_FL);
             return std::vector<std::string>{root.string()};
         },
         1, 1, true, false},
    };
    // Each case starts from the same log path and a fresh old.txt. arrange runs after that, so a
    // case may still point log elsewhere.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log = m_scratch.path() / "tavelin.log";
        fs::remove(log);
        WriteFile(root / "old.txt", CompressibleText(100'000));
        SetAgeInDays(root / "old.txt", kOld);
        std::vector<std::string> arguments = c.arrange();
        // --log is added only after arrange, so it carries any path arrange set.
        arguments.insert(arguments.begin(), {"--log", log.string()});
        const CliOutcome run = RunCli(arguments);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_EQ(LineCount(run.errors), c.errorLines) << run.errors;
        EXPECT_EQ(fs::exists(log), c.logged);
        // Refused command lines print nothing on standard output.
        if (c.status == 2) {
            EXPECT_EQ(run.output, "");
        }
        EXPECT_EQ(IsMarkedCompressed(root / "old.txt"), c.compressed);
        // An immutable file cannot be removed, so its flags are cleared first.
        if (IsImmutable(InodeFlags(root / "old.txt")))
            SetInodeFlags(root / "old.txt", 0);
        fs::remove(root / "old.txt");
    }
}

TEST_F(CliRun, StopsOnSigtermWithTheFilesNotReachedLeftAndTheLogSaved) {
    // 4000 files of 16,000 bytes keep the run going long enough to be signalled partway.
    for (int index = 0; index < 4000; ++index) {
        const fs::path file = root / ("f" + std::to_string(index));
        WriteFile(file, CompressibleText(16'000));
        SetAgeInDays(file, kOld);
    }
    // A file's compression is marked on it with an attribute change, which
    // the folder's watch reports.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is added only after every age is set. Changing a file's times is itself an
    // attribute change and would wake poll at once.
    ASSERT_GE(inotify_add_watch(watch, root.c_str(), IN_ATTRIB), 0);
    CliProcess run({"--json", "--log", log.string(), root.string()});
    pollfd changed{watch, POLLIN, 0};
    // Waits up to 60 seconds for the first compressed file before sending SIGTERM.
    ASSERT_EQ(poll(&changed, 1, 60'000), 1);
    run.Signal(SIGTERM);
    // On SIGTERM the program exits by itself with status 3, not by the signal, and writes nothing
    // on standard error.
    EXPECT_EQ(run.Wait(), 3) << run.Errors();
    close(watch);
    EXPECT_EQ(run.Errors(), "");
    const std::string output = run.Output();
    EXPECT_NE(output.find("\"stopped\":true"), std::string::npos) << output;
    const auto compressed = JsonNumber(output, "compressed", "files");
    ASSERT_TRUE(compressed);
    EXPECT_GT(*compressed, 0);
    EXPECT_LT(*compressed, 4000);
    const std::string written = Log();
    EXPECT_NE(written.find(std::string(kCancelled) + "\r\n"), std::string::npos);
    EXPECT_NE(written.find("Stopped before the end"), std::string::npos);
    long markedCompressed = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(root))
        markedCompressed += IsMarkedCompressed(entry.path()) ? 1 : 0;
    // The files flagged as compressed on disk must number exactly what the summary reports.
    EXPECT_EQ(markedCompressed, *compressed);
}

// The names of the folder's entries, in the order the folder gives them.
std::vector<fs::path> NamesIn(const fs::path& folder) {
    // The names are not sorted. Comparing them with a one-name vector checks that tavelin.log is
    // the folder's only entry.
    std::vector<fs::path> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    return names;
}

// The process's descriptor of a file in folder that has no name there: the
// log being written, "FOLDER/#INODE (deleted)" in /proc; empty when none.
fs::path UnnamedFileIn(pid_t process, const fs::path& folder) {
    std::error_code error;
    // Each entry here is a link whose target names the open file. Errors are not thrown: a process
    // that has ended gives no entries, and a link that cannot be read gives an empty target.
    const fs::path descriptors = fs::path("/proc") / std::to_string(process) / "fd";
    for (const fs::directory_entry& entry : fs::directory_iterator(descriptors, error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        // The link itself is returned, not its target, since stat follows it to the open file even
        // though the file has no name.
        if (target.starts_with((folder / "#").string()) && target.ends_with(" (deleted)"))
            return entry.path();
    }
    return {};
}

TEST_F(CliRun, KilledMidwayLeavesTheOldLogWholeAndNoFileOfItsOwn) {
    for (int index = 0; index < 1000; ++index) {
        const fs::path file = root / ("f" + std::to_string(index));
        WriteFile(file, CompressibleText(16'000));
        SetAgeInDays(file, kOld);
    }
    const std::string oldLog = "the last run's log\r\n";
    WriteFile(log, oldLog);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, root.c_str(), IN_ATTRIB), 0);
    CliProcess run({"--log", log.string(), root.string()});
    // The first file compressed: the run is under way, its log begun.
    pollfd changed{watch, POLLIN, 0};
    ASSERT_EQ(poll(&changed, 1, 60'000), 1);
    close(watch);
    // Looked up and passed to stat before SIGKILL, since the descriptor goes away with the
    // process.
    const fs::path newLog = UnnamedFileIn(run.Pid(), m_scratch.path());
    struct stat status {};
    const bool newLogSeen = !newLog.empty() && stat(newLog.c_str(), &status) == 0;
    run.Signal(SIGKILL);
    // SIGKILL ends the program by a signal, so Wait gives -1.
    EXPECT_EQ(run.Wait(), -1);
    ASSERT_TRUE(newLogSeen);
    // The new log, begun at the run's start, is for root's eyes only.
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // The killed run must leave the old log exactly as it was, and no other entry in the folder.
    EXPECT_EQ(Log(), oldLog);
    EXPECT_EQ(NamesIn(m_scratch.path()), std::vector<fs::path>{"tavelin.log"});

    // The next run finishes the tree and replaces the log as always.
    EXPECT_EQ(RunCli({"--quiet", "--log", log.string(), root.string()}).status, 0);
    // The summary line shows the second run's log replaced the old one.
    EXPECT_NE(Log().find("\r\nCompressed:"), std::string::npos);
    EXPECT_EQ(NamesIn(m_scratch.path()), std::vector<fs::path>{"tavelin.log"});
}

// A progress line on a terminal only: script(1) gives the program one.
TEST_F(CliRun, DrawsProgressOnATerminalOnly) {
    WriteFile(root / "old.txt", CompressibleText(100'000));
    SetAgeInDays(root / "old.txt", kOld);
    // The whole command is one string for script's -c. script runs it on a pseudo-terminal, and -e
    // passes on the program's own exit status.
    const std::string command =
        std::string(TAVELIN_CLI) + " --dry-run --log " + log.string() + " " + root.string();
    std::string onTerminal;
    ASSERT_EQ(RunCollectingOutput({"script", "-qfec", command, "/dev/null"}, onTerminal), 0)
        << onTerminal;
    // On a terminal the progress line is drawn over itself with a carriage return.
    EXPECT_NE(onTerminal.find("\rListing: "), std::string::npos) << onTerminal;
    EXPECT_NE(onTerminal.find("Would compress:"), std::string::npos) << onTerminal;

    std::string quiet;
    ASSERT_EQ(RunCollectingOutput({"script", "-qfec", command + " --quiet", "/dev/null"}, quiet),
              0);
    // --quiet leaves the terminal empty, summary included.
    EXPECT_EQ(quiet, "");

    const CliOutcome piped = RunCli({"--dry-run", "--log", log.string(), root.string()});
    ASSERT_EQ(piped.status, 0);
    // Through a pipe the summary is still printed, but there is no progress line and so no '\r'.
    EXPECT_EQ(piped.output.find('\r'), std::string::npos) << piped.output;
    EXPECT_NE(piped.output.find("Would compress:"), std::string::npos) << piped.output;
}

TEST_F(CliRun, UsersLogInTheirStateFolderForThemAlone) {
    WriteFile(root / "old.txt", CompressibleText(100'000));
    SetAgeInDays(root / "old.txt", kOld);
    LetAttackerReach(root / "old.txt");
    const fs::path home = m_scratch.path() / "home";
    fs::create_directories(home);
    GiveToAttacker(home);
    LetAttackerReach(home);

    // With a clean environment and no --log, the log path can come only from HOME, as
    // HOME/.local/state/tavelin/tavelin.log.
    const CliOutcome run = RunCli({"--dry-run", root.string()},
                                  {.settings = {"PATH=/usr/bin:/bin", "HOME=" + home.string()},
                                   .cleanEnvironment = true,
                                   .user = kAttackerUser,
                                   .group = kAttackerGroup});
    ASSERT_EQ(run.status, 0) << run.errors;
    const fs::path folder = home / ".local" / "state" / "tavelin";
    EXPECT_NE(run.output.find("Log:              " + (folder / "tavelin.log").string()),
              std::string::npos)
        << run.output;
    // Reading btrfs's extent records needs root: the figures are the blocks'.
    EXPECT_NE(run.output.find("(approximate"), std::string::npos) << run.output;
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    // The state folder is 0700 and the log 0600, owned by the user the run switched to.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(stat((folder / "tavelin.log").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_uid, kAttackerUser);
}

// The folder's owner, a real unprivileged process, swaps it for a link to a
// folder of root's, round after round through a dry run and a run: the
// estimate, the measures and the changes all go through what was checked,
// so nothing of root's changes.
TEST_F(CliRun, FolderSwappedForALinkByItsOwnerLeadsNowhere) {
    // outside is on the mount but not under root, and the runs are given only root. Its states are
    // compared after each run.
    const fs::path outside = m_mount->path() / "outside";
    const fs::path sub = root / "sub";
    fs::create_directories(outside);
    fs::create_directories(sub);
    for (const fs::path& folder : {outside, sub}) {
        for (int index = 0; index < 300; ++index) {
            const fs::path file = folder / ("f" + std::to_string(index));
            WriteFile(file, CompressibleText(20'000));
            // Every third file, 100 of the 300 in each folder, is read-only.
            if (index % 3 == 0) {
                ASSERT_EQ(chmod(file.c_str(), 0444), 0);
            }
            SetAgeInDays(file, kOld);
            if (folder == sub)
                GiveToAttacker(file);
        }
    }
    fs::create_directory_symlink(outside, root / "link");
    for (const fs::path& entry : {root, sub, root / "link"})
        GiveToAttacker(entry);
    LetAttackerReach(sub);
    const std::map<fs::path, EntryState> before = StatesBelow(outside);

    // The exchange loop keeps running through both runs below, which write the same log.
    AttackLoop attack({"exchange-loop", sub.string(), (root / "link").string()});
    for (const bool dry : {true, false}) {
        SCOPED_TRACE(dry ? "dry run" : "run");
        std::vector<std::string> arguments{"--log", log.string(), root.string()};
        if (dry)
            arguments.insert(arguments.begin(), "--dry-run");
        const CliOutcome run = RunCli(arguments);
        // Status 1, where some file was not changed, is allowed as well as 0. Only outside's
        // states are held fixed.
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << run.errors;
        EXPECT_EQ(StatesBelow(outside), before);
    }
    EXPECT_GT(attack.Stop(), 0);
}

TEST(CommandLineProgram, AnswersHelpAndVersionWithNoDisplayAndLinksNoToolkit) {
    for (const char* option : {"--help", "--version"}) {
        // Only PATH is set, so no display setting reaches the program.
        const CliOutcome run = RunCli({option}, {.settings = {"PATH=/usr/bin:/bin"},
                                                 .cleanEnvironment = true,
                                                 .user = {},
                                                 .group = {}});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.errors, "") << option;
        EXPECT_TRUE(run.output.starts_with(std::string("--help") == option
                                               ? "Usage: tavelin-cli [OPTION]... PATH..."
                                               : "tavelin-cli 1."))
            << run.output;
    }
    std::string libraries;
    ASSERT_EQ(RunCollectingOutput({"ldd", TAVELIN_CLI}, libraries), 0) << libraries;
    // ldd must list none of these display toolkit libraries.
    for (const char* toolkit : {"libQt", "libX11", "libxcb", "libGL", "libwayland"})
        EXPECT_EQ(libraries.find(toolkit), std::string::npos) << libraries;
}

} // namespace
} // namespace tavelin::test
