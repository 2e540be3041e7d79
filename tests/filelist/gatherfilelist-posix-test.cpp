/*
 * Checks GatherFileList against what only a Linux tree can hold, with drive C: rooted in a scratch
 * folder through test::ProgramFolder. A tmpfs mounted below that folder must show up as an entry
 * but not be entered. Names with newlines, quotes and bytes that are not UTF-8 must come back byte
 * for byte, except that a backslash inside a name is listed as its code point. Other drives and
 * network paths give an empty list and true. Heap samples taken from the abort callback compare
 * the cost of a deep tree with a flat one, and a forked child that drops root reports a folder it
 * could not search and the error code.
 */
#include "filelist/GatherFileList.h"

#include "platform/FileAttributes.h"
#include "support/Attacker.h"
#include "support/BtrfsMount.h"
#include "support/FileWriting.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <grp.h>
#include <malloc.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tavelin {
namespace {

// The listing over what only Linux trees hold: mount points, names of any
// bytes, and drives that name nothing.

namespace fs = std::filesystem;

// The option set most tests here pass: full paths, descent into subfolders, and a record attached
// to each listed entry.
constexpr TGatherOptions kRunOptions = lfFullPaths | lfRecurse | lfAttachInfo;

// Filter for mmCustom runs. It accepts every entry whose attribute word lacks faDirectory, so
// folders, "." and ".." stay out of the list.
bool filesOnly(std::int32_t, const TSearchRec& entry) {
    return (entry.EntryAttributes & faDirectory) == 0;
}

// Order-free view of the list's texts. Duplicate texts collapse into one element, so callers
// compare contents, not counts.
std::set<std::string> textSet(const TStringList& list) {
    std::set<std::string> result;
    for (std::size_t i = 0; i < list.Count(); ++i)
        result.emplace(list.Strings(i));
    return result;
}

TEST(LinuxGatherFileList, MountPointIsListedButNotWalked) {
    std::string whyNot;
    // A 1 MiB tmpfs. If it cannot be made, whyNot holds the reason and the next line skips the
    // test.
    const auto mount = test::LoopMount::Create("tmpfs", "", 1 << 20, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(mount, whyNot);
    // The mount's parent becomes drive C:, so the mount point is listed as C:\mnt, beside an
    // ordinary folder that must be walked.
    const fs::path scratch = mount->path().parent_path();
    test::WriteFile(mount->path() / "inside.txt", "");
    fs::create_directory(scratch / "plain");
    test::WriteFile(scratch / "plain" / "p.txt", "");

    TStringList list;
    {
        const test::ProgramFolder drive(scratch);
        ASSERT_TRUE(GatherFileList("C:\\*", 0, list, TAttrMatchMode::mmAny, kRunOptions, "",
                                   nullptr, nullptr));
    }
    const std::set<std::string> listed = textSet(list);
    EXPECT_TRUE(listed.contains("C:\\plain\\p.txt"));
    // The mount point itself is an entry, but neither its file nor its "." may appear, because the
    // walk does not step onto the mounted file system.
    EXPECT_TRUE(listed.contains("C:\\mnt"));
    EXPECT_FALSE(listed.contains("C:\\mnt\\inside.txt"));
    EXPECT_FALSE(listed.contains("C:\\mnt\\."));
}

TEST(LinuxGatherFileList, OddNamesAreListedAndWalkedUnchanged) {
    const test::TempDir root;
    const test::ProgramFolder drive(root.path());
    // The folder name holds a newline, double quotes and a 0xFF byte. The file name holds spaces,
    // single quotes and two 0xE9 bytes, which do not form valid UTF-8.
    const std::string folder = "new\nline \"dir\" \xFF";
    const std::string file = " spaced 'quoted' \xE9\xE9.txt";
    fs::create_directory(root.path() / folder);
    test::WriteFile(root.path() / "plain.txt", "");
    test::WriteFile(root.path() / folder / file, "");
    test::WriteFile(root.path() / folder / "back\\slash", "");

    TStringList list;
    GatherFileList("C:\\*", 63, list, TAttrMatchMode::mmCustom, kRunOptions, "", filesOnly,
                   nullptr);
    // Every name comes through untouched except the backslash inside a file name, which would read
    // as a separator and so is listed as <U+005C>.
    EXPECT_EQ(textSet(list), (std::set<std::string>{"C:\\plain.txt", "C:\\" + folder + "\\" + file,
                                                    "C:\\" + folder + "\\back<U+005C>slash"}));
}

TEST(LinuxGatherFileList, OtherDrivesAndNetworkPathsAddNothingAndStayTrue) {
    // A drive other than C: and a UNC path reach nothing on this platform, yet the call reports
    // success rather than failure.
    for (const char* pathMask : {"D:\\*", "\\\\server\\s\\*"}) {
        TStringList list;
        EXPECT_TRUE(GatherFileList(pathMask, 63, list, TAttrMatchMode::mmAny, kRunOptions, "",
                                   nullptr, nullptr))
            << pathMask;
        EXPECT_EQ(list.Count(), 0u) << pathMask;
    }
}

// The heap in use, at most, between two calls of takeHeapSample.
std::size_t g_heapPeak = 0;

// Bytes handed out by malloc: uordblks counts those in the arena and hblkhd those in separately
// mapped blocks, so large allocations count too.
std::size_t heapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// Passed as the abort callback, which the listing calls for each entry, so the heap is sampled as
// the listing runs. Returning true lets the listing go on.
bool takeHeapSample() {
    g_heapPeak = std::max(g_heapPeak, heapInUse());
    return true;
}

// The most the heap held during a listing of the folder, beyond what it held
// before; the walk on the calling thread only, whose heap mallinfo2 reports.
std::size_t listingPeak(const fs::path& folder) {
    const test::ProgramFolder drive(folder);
    TStringList list;
    // The peak starts at the baseline, so a listing that never grows the heap yields 0 rather than
    // a figure left over from an earlier run.
    const std::size_t before = heapInUse();
    g_heapPeak = before;
    EXPECT_TRUE(GatherFileListReadingAhead(0, "C:\\*", 63, list, TAttrMatchMode::mmCustom,
                                           kRunOptions, "", filesOnly, takeHeapSample));
    // Each of the 1,000 folders holds one file and filesOnly drops the folders, so exactly 1,000
    // texts are expected in both layouts.
    EXPECT_EQ(list.Count(), 1000u);
    return g_heapPeak - before;
}

TEST(LinuxGatherFileList, MemoryPerEntryDoesNotGrowWithDepth) {
    // The same 1,000 folders of one file each, once at the top and once
    // below ten folders of 200-byte names: 2 KB deeper each.
    constexpr int kFolders = 1000;
    const std::string longName(200, 'n');
    // In memory, so that only the listing is measured, not the disk's pace.
    std::string whyNot;
    // 64 MiB of tmpfs holds both trees: 2,000 folders with names of about 200 bytes, plus the ten
    // deep levels.
    const auto mount = test::LoopMount::Create("tmpfs", "", 64 << 20, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(mount, whyNot);
    const fs::path flat = mount->path() / "flat";
    const fs::path deep = mount->path() / "deep";
    fs::path deepTop = deep;
    // deepTop ends ten levels below deep. Each level is 200 'n's followed by its index, about 2 KB
    // of path in all.
    for (int level = 0; level < 10; ++level)
        deepTop /= longName + std::to_string(level);
    for (const fs::path& top : {flat, deepTop}) {
        for (int folder = 0; folder < kFolders; ++folder) {
            const fs::path inside = top / (longName + std::to_string(folder));
            fs::create_directories(inside);
            test::WriteFile(inside / "file", "");
        }
    }
    const std::size_t flatPeak = listingPeak(flat);
    // The deep tree is listed from deep, not deepTop, so its ten long-named folders are walked
    // too. The bound that follows allows 64 bytes per file, 64,000 in all, far below the roughly 2
    // MB that 1,000 copies of a 2 KB deeper path would add.
    const std::size_t deepPeak = listingPeak(deep);
    // Ten folders more, and no entry's own cost grows by its depth.
    EXPECT_LT(deepPeak, flatPeak + kFolders * 64) << "flat " << flatPeak << ", deep " << deepPeak;
}

// Lists the folder's tree as the attacker's user would, in a child process
// that gives up root: the files it lists, then each folder it could not
// search, with the reason.
std::string ListAsUnprivileged(const fs::path& top) {
    int output[2];
    // A failed pipe becomes the report itself, which then fails the caller's comparison.
    if (pipe(output) != 0)
        return "pipe failed";
    // Forking lets the child give up root for good while the test process keeps its own
    // credentials.
    const pid_t child = fork();
    if (child == 0) {
        close(output[0]);
        std::string report;
        // Supplementary groups are cleared first, and the group is set before the user, because
        // once the user is no longer root neither call would be allowed.
        if (setgroups(0, nullptr) != 0 ||
            setresgid(test::kAttackerGroup, test::kAttackerGroup, test::kAttackerGroup) != 0 ||
            setresuid(test::kAttackerUser, test::kAttackerUser, test::kAttackerUser) != 0) {
            report = "could not give up root";
        } else {
            const test::ProgramFolder folder(top);
            TStringList list;
            GatherFileList(folder.text() + "*", 0, list, TAttrMatchMode::mmCustom, kRunOptions, "",
                           filesOnly, nullptr);
            // The texts come sorted, since textSet is a set, and are cut to the part below the
            // listed folder.
            for (const std::string& text : textSet(list))
                report += text.substr(folder.text().size()) + "\n";
            // Folders the walk could not open are kept in the list's folder tree with their error
            // code, not among its texts. AppendPath writes the folder's full path, which ends in a
            // backslash.
            for (const FolderTree::Unsearched& unsearched : list.Folders().UnsearchedFolders()) {
                std::string path;
                list.Folders().AppendPath(unsearched.folder, path);
                report += "unsearched " + path.substr(folder.text().size()) + " " +
                          std::to_string(unsearched.code) + "\n";
            }
        }
        const bool written =
            write(output[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        // _exit skips the exit handlers and destructors copied from the parent, gtest's among
        // them, so only the report leaves the child. The exit status says whether all of it was
        // written.
        _exit(written ? 0 : 1);
    }
    // The parent must close its write end, or read would never see end of file after the child
    // exits.
    close(output[1]);
    std::string report;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(output[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(got));
    close(output[0]);
    int status = 0;
    // The child is reaped only after the pipe is drained. Its status is not consulted; the report
    // alone is the answer.
    waitpid(child, &status, 0);
    return report;
}

TEST(LinuxGatherFileList, FolderThatCannotBeSearchedIsNotedWithItsReason) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the listing's user is changed, which needs root";
    const test::TempDir scratch;
    const fs::path top = scratch.path() / "top";
    for (const char* folder : {"open", "closed", "empty"})
        fs::create_directories(top / folder);
    test::WriteFile(top / "open" / "seen.txt", "");
    test::WriteFile(top / "closed" / "hidden.txt", "");
    // Only seen.txt is opened to the unprivileged user. Access to the folders comes from the modes
    // set below.
    test::LetAttackerReach(top / "open" / "seen.txt");
    fs::permissions(top, fs::perms(0755));
    fs::permissions(top / "open", fs::perms(0755));
    fs::permissions(top / "empty", fs::perms(0755));
    // closed grants access to its owner, root, only, so the other user cannot search it and the
    // walk records EACCES for it. empty is searchable and simply adds nothing.
    fs::permissions(top / "closed", fs::perms(0700));
    EXPECT_EQ(ListAsUnprivileged(top), "open\\seen.txt\n"
                                       "unsearched closed\\ " +
                                           std::to_string(EACCES) + "\n");
}

} // namespace
} // namespace tavelin
