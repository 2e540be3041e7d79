// tavelin-cli.exe as an administrator meets it, started under Wine from a
// script: its usage, its refusal of Wine's drives, which cannot compress, and
// (through tavelin-cli-on-ntfs.exe, the same program reading NTFS's flag)
// its dry runs and runs, compared on the host with what the files were.
#include "HostProcess.h"
#include "WineTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin::test {
namespace {

namespace fs = std::filesystem;

constexpr char kVolumeError[] = "The volume of this path cannot compress files.  Please choose a "
                                "folder on an NTFS volume.";
constexpr std::uint64_t kCluster = 4096;

fs::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? fs::path() : fs::path(value);
}

// The shipped program and the one that meets a volume that compresses.
fs::path shippedCli() {
    return fromEnvironment("TAVELIN_CLI");
}
fs::path cliOnNtfs() {
    return fromEnvironment("TAVELIN_CLI_ON_NTFS");
}

struct CommandResult {
    int exitCode;
    std::string output;
    std::string errors;
};

// The text a Windows console program wrote, with its CR LF line ends as LF.
std::string withLineFeeds(std::string text) {
    std::erase(text, '\r');
    return text;
}

CommandResult runUnderWine(const fs::path& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& before = {}) {
    std::vector<std::string> command = before;
    command.insert(command.end(), {"wine", program.string()});
    command.insert(command.end(), arguments.begin(), arguments.end());
    HostProcess process(command, {}, {}, StandardError::Kept);
    const std::optional<int> code = process.WaitForExit(std::chrono::seconds(120));
    if (!code)
        throw std::runtime_error(program.string() + " did not end in time");
    return {*code, withLineFeeds(process.Output()), withLineFeeds(process.Errors())};
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string contentOf(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Words from a small vocabulary, which compress as logs and source code do.
std::string textLike(std::size_t length, std::mt19937_64& random) {
    static const char* const words[] = {"the",  "server", "request", "error", "value",
                                        "file", "folder", "INFO",    "WARN",  "0x7f3a"};
    std::string text;
    while (text.size() < length) {
        text += words[random() % std::size(words)];
        text += random() % 9 == 0 ? '\n' : ' ';
    }
    text.resize(length);
    return text;
}

std::string randomBytes(std::size_t length, std::mt19937_64& random) {
    std::string bytes(length, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// An entry as lstat shows it, with a hash of its bytes.
struct EntryState {
    off_t size;
    mode_t mode;
    ino_t inode;
    std::int64_t modified;
    std::int64_t changed;
    std::size_t bytes;
    bool operator==(const EntryState&) const = default;
};

std::map<fs::path, EntryState> stateOf(const fs::path& root) {
    std::map<fs::path, EntryState> state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat status {};
        if (lstat(entry.path().c_str(), &status) != 0)
            throw std::runtime_error("lstat " + entry.path().string());
        state[entry.path()] = {
            status.st_size,
            status.st_mode,
            status.st_ino,
            status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec,
            status.st_ctim.tv_sec * 1'000'000'000LL + status.st_ctim.tv_nsec,
            entry.is_regular_file() ? std::hash<std::string>()(contentOf(entry.path())) : 0};
    }
    return state;
}

// The figures of a --json summary, read by Python's own JSON parser.
struct JsonFigures {
    std::int64_t checked, compressed, failed, skipped, exitStatus;
    std::uint64_t diskBefore, diskAfter;
    bool dryRun;
};

JsonFigures parsedJson(const fs::path& folder, const std::string& output) {
    const fs::path file = folder / "summary.json";
    writeFile(file, output);
    const Finished parsed = RunToEnd(
        {"python3", "-c",
         "import json, sys\n"
         "d = json.load(open(sys.argv[1]))\n"
         "f = d['files']\n"
         "print(f['checked'], f['compressed'], f['failed'], f['skipped'], d['exit_status'],\n"
         "      d['disk_bytes_before']['disk'], d['disk_bytes_after']['disk'], int(d['dry_run']))",
         file.string()});
    fs::remove(file);
    if (parsed.exitCode != 0)
        throw std::runtime_error("not one JSON object: " + output);
    std::istringstream figures(parsed.output);
    JsonFigures read{};
    int dryRun = 0;
    figures >> read.checked >> read.compressed >> read.failed >> read.skipped >> read.exitStatus >>
        read.diskBefore >> read.diskAfter >> dryRun;
    read.dryRun = dryRun != 0;
    return read;
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* needed : {"WINEPREFIX", "TAVELIN_CLI", "TAVELIN_CLI_ON_NTFS"}) {
            const char* value = std::getenv(needed);
            if (value != nullptr && *value != '\0')
                continue;
            const std::string why =
                std::string(needed) + " is not set: run scripts/test.sh windows";
            if (std::getenv("CI") != nullptr)
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        std::string pattern = (DriveC() / "tavelin-cli.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        m_folder = pattern;
        m_data = m_folder / "data";
    }

    void TearDown() override {
        std::error_code ignored;
        if (!m_folder.empty())
            fs::remove_all(m_folder, ignored);
    }

    // Old files of each kind, a read-only one among them, and a folder the
    // runs exclude; sizes end inside a cluster.
    void writeTree() {
        std::mt19937_64 random(19);
        fs::create_directories(m_data / "skipme");
        m_sizes = {{"text.log", 300 * 1024 + 123},
                   {"random.jpg", 200 * 1024 + 77},
                   {"readonly.txt", 70 * 1024 + 1},
                   {"skipme/inside.log", 50 * 1024}};
        for (const auto& [name, size] : m_sizes)
            writeFile(m_data / name,
                      name.ends_with(".jpg") ? randomBytes(size, random) : textLike(size, random));
        for (const auto& [name, size] : m_sizes)
            fs::last_write_time(m_data / name,
                                fs::file_time_type::clock::now() - std::chrono::hours(24 * 200));
        fs::permissions(m_data / "readonly.txt",
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }

    std::vector<std::string> logLines() const { return linesOf(withLineFeeds(contentOf(m_log))); }

    // The blocks the host's file system gives the files of the tree that
    // the filter takes, which Wine reports as their allocation.
    template <typename Filter> std::uint64_t allocatedBytes(Filter taken) const {
        std::uint64_t bytes = 0;
        for (const auto& [name, size] : m_sizes) {
            struct stat status {};
            if (taken(name) && lstat((m_data / name).c_str(), &status) == 0)
                bytes += static_cast<std::uint64_t>(status.st_blocks) * 512;
        }
        return bytes;
    }

    fs::path m_folder;
    fs::path m_data;
    fs::path m_log;
    std::map<std::string, std::uint64_t> m_sizes;
};

// Help, version and refused command lines answer at once, without a display;
// a refusal is one line and the hint on standard error, exit status 2.
TEST_F(CommandLine, AnswersItsUsageWithoutADisplay) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string outputStart;
        std::string errorStart;
    } cases[] = {
        {{"--version"}, 0, "tavelin-cli " TAVELIN_VERSION "\n", ""},
        {{"--help"}, 0, "Usage: tavelin-cli [OPTION]... PATH...\n", ""},
        {{"--bogus", "C:\\"}, 2, "", "tavelin-cli: "},
        {{"--days", "many", "C:\\"}, 2, "", "tavelin-cli: "},
        {{}, 2, "", "tavelin-cli: no path given\n"},
        {{"--no-compress", "--no-decompress", "C:\\"}, 2, "", "tavelin-cli: "},
        {{"C:\\no-such-folder-here"},
         2,
         "",
         "tavelin-cli: no such folder or file: C:\\no-such-folder-here\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
        const CommandResult result =
            runUnderWine(shippedCli(), c.arguments, {"env", "-u", "DISPLAY"});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(result.output.starts_with(c.outputStart)) << result.output;
        if (c.errorStart.empty()) {
            EXPECT_EQ(result.errors, "");
        } else {
            EXPECT_TRUE(result.errors.starts_with(c.errorStart)) << result.errors;
            const std::vector<std::string> lines = linesOf(result.errors);
            const bool usage = c.arguments.empty() || c.arguments.front().starts_with("--");
            ASSERT_EQ(lines.size(), usage ? 2u : 1u) << result.errors;
            if (usage) {
                EXPECT_EQ(lines[1], "Try 'tavelin-cli --help' for more information.");
            }
        }
    }
    const std::string help = runUnderWine(shippedCli(), {"--help"}).output;
    for (const char* status : {"  0  every file", "  1  some files", "  2  bad usage",
                               "  3  stopped", "  4  the log could not be saved"}) {
        EXPECT_NE(help.find(status), std::string::npos) << status;
    }
}

// A console program (subsystem 3), whose caller waits for it and reads its
// output, for Windows 7 and later.
TEST_F(CommandLine, IsAConsoleProgram) {
    const Finished dump = RunToEnd({"x86_64-w64-mingw32-objdump", "-p", shippedCli().string()});
    ASSERT_EQ(dump.exitCode, 0);
    for (const char* line : {"Subsystem\t\t00000003\t(Windows CUI)\n", "MajorSubsystemVersion\t6\n",
                             "MinorSubsystemVersion\t1\n"})
        EXPECT_NE(dump.output.find(line), std::string::npos) << line << dump.output;
}

// No drive of Wine's compresses: the shipped program refuses the run once,
// with one message and one line in its log, and changes nothing.
TEST_F(CommandLine, RefusesADriveThatCannotCompress) {
    writeTree();
    const auto before = stateOf(m_data);
    m_log = m_folder / "run.log";
    const CommandResult result =
        runUnderWine(shippedCli(), {"--log", WindowsPathOf(m_log), WindowsPathOf(m_data)});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "tavelin-cli: the file system of " + WindowsPathOf(m_data) +
                                 "\\ cannot compress files; nothing was changed\n");
    EXPECT_EQ(logLines(), std::vector<std::string>{std::string(kVolumeError) + " - " +
                                                   WindowsPathOf(m_data) + "\\"});
    EXPECT_EQ(stateOf(m_data), before);
}

// Nothing of a file changes in a dry run; its log names each file that would
// be compressed, none in the excluded folder. Wine's RtlCompressBuffer writes
// every LZNT1 chunk as it is, so that the estimate keeps each file at its
// size in whole clusters (on Windows, text comes out well under its size).
TEST_F(CommandLine, ADryRunChangesNothingAndEstimates) {
    writeTree();
    const auto before = stateOf(m_data);
    m_log = m_folder / "dry.log";
    const std::vector<std::string> arguments = {
        "--dry-run", "--exclude", "skipme", "--log", WindowsPathOf(m_log), WindowsPathOf(m_data)};
    const CommandResult result = runUnderWine(cliOnNtfs(), arguments);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    const std::vector<std::string> output = linesOf(result.output);
    ASSERT_GE(output.size(), 2u) << result.output;
    EXPECT_EQ(output[0], "Dry run: nothing was changed.");
    EXPECT_EQ(output[1], "Files checked:    3");
    EXPECT_EQ(stateOf(m_data), before);

    std::vector<std::string> wouldCompress;
    for (const std::string& line : logLines()) {
        EXPECT_EQ(line.find("skipme"), std::string::npos) << line;
        if (const std::size_t at = line.find(") Would compress... - "); at != std::string::npos)
            wouldCompress.push_back(line.substr(at + 22));
    }
    std::vector<std::string> expected;
    for (const char* name : {"random.jpg", "readonly.txt", "text.log"})
        expected.push_back(WindowsPathOf(m_data / name));
    std::sort(wouldCompress.begin(), wouldCompress.end());
    EXPECT_EQ(wouldCompress, expected);

    std::vector<std::string> withJson = arguments;
    withJson.insert(withJson.begin(), "--json");
    const CommandResult json = runUnderWine(cliOnNtfs(), withJson);
    EXPECT_EQ(json.exitCode, 0) << json.errors;
    EXPECT_EQ(stateOf(m_data), before);
    const JsonFigures figures = parsedJson(m_folder, json.output);
    EXPECT_TRUE(figures.dryRun);
    EXPECT_EQ(figures.exitStatus, 0);
    EXPECT_EQ(figures.checked, 3);
    EXPECT_EQ(figures.compressed, 3);
    EXPECT_EQ(figures.failed, 0);
    std::uint64_t clusters = 0;
    for (const auto& [name, size] : m_sizes) {
        if (!name.starts_with("skipme"))
            clusters += (size + kCluster - 1) / kCluster * kCluster;
    }
    // Wine's LZNT1 shrinks nothing: the estimate is the files' clusters,
    // which an uncompressed file takes (Wine tells the host's blocks).
    EXPECT_EQ(figures.diskBefore,
              allocatedBytes([](const std::string& name) { return !name.starts_with("skipme"); }));
    EXPECT_EQ(figures.diskAfter, clusters);
}

// Wine answers FSCTL_SET_COMPRESSION with "not supported" on every file: each
// file fails, is counted, and is left as it was, read-only as it was, taking
// the same allocation before and after.
TEST_F(CommandLine, ARunThatCannotCompressAFileCountsItAsFailed) {
    writeTree();
    const auto before = stateOf(m_data);
    m_log = m_folder / "run.log";
    const CommandResult result =
        runUnderWine(cliOnNtfs(), {"--json", "--log", WindowsPathOf(m_log), WindowsPathOf(m_data)});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors,
              "tavelin-cli: 4 files failed; the log says why: " + WindowsPathOf(m_log) + "\n");
    const JsonFigures figures = parsedJson(m_folder, result.output);
    EXPECT_FALSE(figures.dryRun);
    EXPECT_EQ(figures.exitStatus, 1);
    EXPECT_EQ(figures.checked, 4);
    EXPECT_EQ(figures.compressed, 0);
    EXPECT_EQ(figures.failed, 4);
    const std::uint64_t allocated = allocatedBytes([](const std::string&) { return true; });
    EXPECT_EQ(figures.diskBefore, allocated);
    EXPECT_EQ(figures.diskAfter, allocated);

    int errors = 0;
    for (const std::string& line : logLines())
        errors += line.find(") ERROR: ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(errors, 4);
    // Read-only was cleared for the step and set again: only ctime tells.
    auto after = stateOf(m_data);
    for (auto& [path, state] : after)
        state.changed = before.at(path).changed;
    EXPECT_EQ(after, before);
    EXPECT_EQ(after.at(m_data / "readonly.txt").mode & 0777, 0444u);
}

// Wine runs every program elevated: without --log the log is kept in
// %ProgramData%\Tavelin, which the run makes when missing, and which Wine
// shows as closed to other users.
TEST_F(CommandLine, KeepsItsLogInTheElevatedRunsFolderByDefault) {
    fs::create_directories(m_data);
    const CommandResult result = runUnderWine(shippedCli(), {WindowsPathOf(m_data)});
    EXPECT_EQ(result.exitCode, 4);
    const fs::path folder = DriveC() / "ProgramData" / "Tavelin";
    m_log = folder / "tavelin.log";
    EXPECT_EQ(logLines(), std::vector<std::string>{std::string(kVolumeError) + " - " +
                                                   WindowsPathOf(m_data) + "\\"});
    for (const fs::path& path : {folder, m_log}) {
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_mode & S_IRWXO, 0u) << path;
    }
    fs::remove(m_log);
}

// Ctrl+C typed on the console that the run's progress line is on: Wine gives
// a program a console only on a terminal, here script(1)'s. The run stops as
// Stop does, saves its log and exits with 3.
TEST_F(CommandLine, CtrlCStopsTheRunAndSavesItsLog) {
    constexpr int kFileCount = 1000;
    fs::create_directories(m_data);
    for (int i = 0; i < kFileCount; ++i) {
        const fs::path file = m_data / ("file" + std::to_string(i) + ".dat");
        writeFile(file, "x");
        fs::resize_file(file, 2'100'000);
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * 200));
    }
    const auto before = stateOf(m_data);
    m_log = m_folder / "stopped.log";
    const fs::path keys = m_folder / "keys";
    ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
    // Read and write: opening it neither waits for script(1) nor ends its input.
    const int typing = open(keys.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(typing, 0);
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, m_data.c_str(), IN_ACCESS), 0);

    // script(1) runs the command with $SHELL, which may stay as the parent
    // and die of the terminal's SIGINT itself: exec leaves only the program.
    const std::string command = "exec wine '" + cliOnNtfs().string() + "' --dry-run --log '" +
                                WindowsPathOf(m_log) + "' '" + WindowsPathOf(m_data) + "'";
    HostProcess console({"sh", "-c",
                         "exec script --quiet --return --command \"$0\" /dev/null < \"$1\"",
                         command, keys.string()});
    // Once the pass reads the files (not the listing, the folder), the user
    // presses Ctrl+C.
    ASSERT_TRUE(WaitUntil(
        [&] {
            alignas(inotify_event) char events[4096];
            const ssize_t length = read(watch, events, sizeof events);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0)
                    return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            return false;
        },
        std::chrono::seconds(60)));
    ASSERT_EQ(write(typing, "\x03", 1), 1);
    EXPECT_EQ(console.WaitForExit(std::chrono::seconds(120)), 3) << console.Output();
    close(typing);
    close(watch);

    const std::vector<std::string> log = logLines();
    int wouldCompress = 0;
    for (const std::string& line : log)
        wouldCompress += line.find(") Would compress... - ") != std::string::npos ? 1 : 0;
    EXPECT_GT(wouldCompress, 0);
    EXPECT_LT(wouldCompress, kFileCount) << "the run was not stopped";
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Stopped before the end: the files not reached were left as they are."),
              log.end());
    EXPECT_EQ(stateOf(m_data), before);
}

} // namespace
} // namespace tavelin::test
