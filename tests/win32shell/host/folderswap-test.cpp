// Runs of Tavelin.exe under Wine over a tree whose owner, another user of the
// host (the attacker, run as nobody), swaps a folder of it for a symbolic link
// to a folder outside the tree while the run goes on: nothing outside may
// change, and a step the swap led astray is logged as an error of its path.
// Wine shows the host's link to a folder as a folder that is a reparse point.
#include "HostProcess.h"
#include "TavelinUnderWine.h"
#include "WineTools.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kAttackerUser = 65534;
constexpr gid_t kAttackerGroup = 65534;

// Enough files before the swapped folder's that the pass lasts some seconds,
// each large enough to be shown before its change.
constexpr int kFileCount = 3000;
constexpr std::uintmax_t kFileBytes = 2'100'000;
constexpr int kOldDays = 200;

// Reached after the files at the tree's top: the listing takes a tree's
// folders level by level.
const fs::path kSwapped = fs::path("deep") / "deeper" / "victim";
const fs::path kLinkBeside = fs::path("deep") / "deeper" / "link-victim";

struct OutsideFile {
    std::string name;
    std::uintmax_t size;
    fs::perms treeMode;
    fs::perms outsideMode;
};

// Many read-only files of the owner's beside root's writable ones, so that a
// loop's swap between a step's clearing of read-only and its restoring is
// likely to fall on one of them.
constexpr int kReadOnlyCount = 100;

std::vector<OutsideFile> outsideFiles() {
    std::vector<OutsideFile> files = {
        {"readonly.txt", 0, fs::perms(0644), fs::perms(0444)},
        {"old.dat", kFileBytes, fs::perms(0644), fs::perms(0644)},
    };
    for (int i = 0; i < kReadOnlyCount; ++i)
        files.push_back(
            {"important" + std::to_string(i) + ".txt", 0, fs::perms(0444), fs::perms(0644)});
    return files;
}
const std::vector<OutsideFile> kOutsideFiles = outsideFiles();
const int kVictimCount = static_cast<int>(kOutsideFiles.size());

void writeOldFile(const fs::path& path, const std::string& text, std::uintmax_t size,
                  fs::perms perms) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (size > text.size())
        fs::resize_file(path, size);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * kOldDays));
    fs::permissions(path, perms);
}

// What the host tells of an entry: any write through a link changes one of
// these, a change of attributes at least its ctime.
struct HostState {
    mode_t mode = 0;
    uid_t owner = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    std::string bytes;

    static HostState Of(const fs::path& path) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0)
            return {};
        HostState state{status.st_mode, status.st_uid,  status.st_size,
                        status.st_mtim, status.st_ctim, {}};
        if (S_ISREG(status.st_mode)) {
            std::ifstream file(path, std::ios::binary);
            state.bytes.assign(std::istreambuf_iterator<char>(file), {});
        }
        return state;
    }
    friend bool operator==(const HostState& a, const HostState& b) {
        return a.mode == b.mode && a.owner == b.owner && a.size == b.size &&
               a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
               a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec &&
               a.bytes == b.bytes;
    }
};

void PrintTo(const HostState& state, std::ostream* out) {
    *out << "mode " << std::oct << state.mode << std::dec << ", size " << state.size << ", mtime "
         << state.modified.tv_sec << "." << state.modified.tv_nsec << ", ctime "
         << state.changed.tv_sec << "." << state.changed.tv_nsec;
}

std::vector<std::string> asAttacker(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"setpriv", "--reuid=" + std::to_string(kAttackerUser),
                                         "--regid=" + std::to_string(kAttackerGroup),
                                         "--clear-groups", TAVELIN_ATTACKER});
    return arguments;
}

class FolderSwap : public UnderWineTest {
protected:
    void SetUp() override {
        UnderWineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int i = 0; i < kFileCount; ++i)
            writeOldFile(m_tree / ("file" + std::to_string(i) + ".dat"), "x", kFileBytes,
                         fs::perms(0644));
        // The outside folder holds files of the swapped folder's names: a
        // run led through the link would make root's writable ones
        // read-only, make its read-only one writable for the step, and try
        // to compress them all.
        for (const OutsideFile& file : kOutsideFiles) {
            writeOldFile(m_tree / kSwapped / file.name, "the owner's", file.size, file.treeMode);
            writeOldFile(m_outside / file.name, "root's", file.size, file.outsideMode);
        }
        fs::create_directory_symlink(m_outside, m_tree / kLinkBeside);

        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_tree))
            giveToAttacker(entry.path());
        giveToAttacker(m_tree);
        letAttackerReach(m_tree);
        m_outsideBefore = outsideStates();
    }

    std::map<std::string, HostState> outsideStates() const {
        std::map<std::string, HostState> states;
        for (const OutsideFile& file : kOutsideFiles)
            states[file.name] = HostState::Of(m_outside / file.name);
        states["."] = HostState::Of(m_outside);
        return states;
    }

    void expectOutsideUnchanged() const {
        const std::map<std::string, HostState> after = outsideStates();
        for (const auto& [name, state] : m_outsideBefore)
            EXPECT_EQ(after.at(name), state) << "outside the tree: " << name;
    }

    static void giveToAttacker(const fs::path& entry) {
        ASSERT_EQ(lchown(entry.c_str(), kAttackerUser, kAttackerGroup), 0) << entry;
    }

    // Lets every user pass through the folders above the entry.
    static void letAttackerReach(const fs::path& entry) {
        for (fs::path folder = entry.parent_path(); folder != folder.root_path();
             folder = folder.parent_path()) {
            struct stat status {};
            if (stat(folder.c_str(), &status) == 0 && !(status.st_mode & S_IXOTH))
                chmod(folder.c_str(), (status.st_mode & 07777) | S_IXOTH);
        }
    }

    // The names the attacker exchanges: the folder and the link beside it.
    std::vector<std::string> swapPair() const {
        return {(m_tree / kSwapped).string(), (m_tree / kLinkBeside).string()};
    }

    // Starts Tavelin on the tree, calls atStart once the run has begun and
    // atPass once the pass shows its files, and waits for the run's end.
    template <typename AtStart, typename AtPass> void run(AtStart atStart, AtPass atPass) {
        TavelinUnderWine tavelin(m_folder);
        const WindowView main = tavelin.Main();
        tavelin.TypeInto(main, "ePath", WindowsPathOf(m_tree) + "\\*");
        atStart();
        tavelin.Click(main, "bGo");
        // The total is the tree's files unless the walk met the link.
        ASSERT_TRUE(
            WaitForCaptionMatching("^\\([0-9]+/[0-9]+\\) Compressing", std::chrono::seconds(120)));
        atPass();
        ASSERT_TRUE(WaitForCaptionMatching("^Done\\.", std::chrono::seconds(240)));
    }

    // The log's lines for the file or folder below the tree.
    std::vector<std::string> linesFor(const fs::path& below) const {
        const std::string path = WindowsPathOf(m_tree / below);
        std::vector<std::string> lines;
        for (const std::string& line : m_folder.LogLines())
            if (line.ends_with(" - " + path) || line.ends_with(" - " + path + "\\"))
                lines.push_back(line);
        return lines;
    }

    TestFolder m_folder;
    const fs::path m_tree = m_folder.Path() / "tree";
    const fs::path m_outside = m_folder.Path() / "outside";
    std::map<std::string, HostState> m_outsideBefore;
};

// The folder is swapped for the link once the listing is done, and stays
// swapped: the pass meets the link at each of its files.
TEST_F(FolderSwap, SwapHeldFromThePassStartIsLoggedAsAnErrorOfEachFile) {
    ASSERT_NO_FATAL_FAILURE(run([] {},
                                [&] {
                                    const Finished swapped = RunToEnd(
                                        asAttacker({"exchange", swapPair()[0], swapPair()[1]}));
                                    EXPECT_EQ(swapped.exitCode, 0) << swapped.output;
                                }));
    expectOutsideUnchanged();
    // As on Linux, a link refused ends the step with an error of the file.
    const std::string total = std::to_string(kFileCount + kVictimCount - 1);
    const std::regex refused("\\([0-9]+/" + total +
                             "\\) ERROR: The create operation stopped after reaching a symbolic "
                             "link - .*");
    for (const OutsideFile& file : kOutsideFiles) {
        const std::vector<std::string> lines = linesFor(kSwapped / file.name);
        ASSERT_FALSE(lines.empty()) << file.name;
        EXPECT_TRUE(std::regex_match(lines.back(), refused)) << lines.back();
    }
}

// Round after round, from before Go to the run's end, the listing included.
TEST_F(FolderSwap, SwapLoopDuringTheRunChangesNothingOutsideTheTree) {
    std::optional<HostProcess> loop;
    ASSERT_NO_FATAL_FAILURE(run(
        [&] {
            std::vector<std::string> arguments = swapPair();
            arguments.insert(arguments.begin(), "exchange-loop");
            loop.emplace(asAttacker(arguments));
            ASSERT_TRUE(WaitUntil([&] { return loop->Output().starts_with("ready"); },
                                  std::chrono::seconds(10)))
                << loop->Output();
        },
        [] {}));
    ASSERT_TRUE(loop && loop->Running()) << "the attacker's loop ended before the run";
    loop.reset();
    expectOutsideUnchanged();
    const std::vector<std::string> log = m_folder.LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().starts_with(std::string(kDoneCaption) + " - Files Checked:"))
        << log.back();
    // Whichever name the real folder had when the run came to it, a step
    // either reached it below the tree (where Wine compresses nothing) or
    // met the link and was refused, and a folder the link stood in for was
    // not searched.
    const std::string linkRefused = "The create operation stopped after reaching a symbolic link";
    const std::regex stepOrError(
        "(ERROR: Folder not searched: " + linkRefused +
        "|\\([0-9]+/[0-9]+\\) (Compressing\\.\\.\\.|ERROR: (" + linkRefused +
        "|Request not supported|The path no longer leads to the file that was listed))) - .*");
    for (const fs::path& swapped : {kSwapped, kLinkBeside}) {
        const std::string below = WindowsPathOf(m_tree / swapped) + "\\";
        for (const std::string& line : log) {
            if (line.find(below) != std::string::npos) {
                EXPECT_TRUE(std::regex_match(line, stepOrError)) << line;
            }
        }
    }
}

} // namespace
} // namespace tavelin::test
