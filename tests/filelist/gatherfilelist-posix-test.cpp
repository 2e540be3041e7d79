#include "filelist/GatherFileList.h"

#include "platform/FileAttributes.h"
#include "support/BtrfsMount.h"
#include "support/FileWriting.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <malloc.h>
#include <set>
#include <string>

namespace tavelin {
namespace {

// The listing over what only Linux trees hold: mount points, names of any
// bytes, and drives that name nothing.

namespace fs = std::filesystem;

constexpr TGatherOptions kRunOptions = lfFullPaths | lfRecurse | lfAttachInfo;

bool filesOnly(std::int32_t, const TSearchRec& entry) {
    return (entry.EntryAttributes & faDirectory) == 0;
}

std::set<std::string> textSet(const TStringList& list) {
    std::set<std::string> result;
    for (std::size_t i = 0; i < list.Count(); ++i)
        result.emplace(list.Strings(i));
    return result;
}

TEST(LinuxGatherFileList, MountPointIsListedButNotWalked) {
    std::string whyNot;
    const auto mount = test::LoopMount::Create("tmpfs", "", 1 << 20, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(mount, whyNot);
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
    EXPECT_TRUE(listed.contains("C:\\mnt"));
    EXPECT_FALSE(listed.contains("C:\\mnt\\inside.txt"));
    EXPECT_FALSE(listed.contains("C:\\mnt\\."));
}

TEST(LinuxGatherFileList, OddNamesAreListedAndWalkedUnchanged) {
    const test::TempDir root;
    const test::ProgramFolder drive(root.path());
    const std::string folder = "new\nline \"dir\" \xFF";
    const std::string file = " spaced 'quoted' \xE9\xE9.txt";
    fs::create_directory(root.path() / folder);
    test::WriteFile(root.path() / "plain.txt", "");
    test::WriteFile(root.path() / folder / file, "");
    test::WriteFile(root.path() / folder / "back\\slash", "");

    TStringList list;
    GatherFileList("C:\\*", 63, list, TAttrMatchMode::mmCustom, kRunOptions, "", filesOnly,
                   nullptr);
    EXPECT_EQ(textSet(list), (std::set<std::string>{"C:\\plain.txt", "C:\\" + folder + "\\" + file,
                                                    "C:\\" + folder + "\\back<U+005C>slash"}));
}

TEST(LinuxGatherFileList, OtherDrivesAndNetworkPathsAddNothingAndStayTrue) {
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

std::size_t heapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

bool takeHeapSample() {
    g_heapPeak = std::max(g_heapPeak, heapInUse());
    return true;
}

// The most the heap held during a listing of the folder, beyond what it held
// before; the walk on the calling thread only, whose heap mallinfo2 reports.
std::size_t listingPeak(const fs::path& folder) {
    const test::ProgramFolder drive(folder);
    TStringList list;
    const std::size_t before = heapInUse();
    g_heapPeak = before;
    EXPECT_TRUE(GatherFileListReadingAhead(0, "C:\\*", 63, list, TAttrMatchMode::mmCustom,
                                           kRunOptions, "", filesOnly, takeHeapSample));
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
    const auto mount = test::LoopMount::Create("tmpfs", "", 64 << 20, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(mount, whyNot);
    const fs::path flat = mount->path() / "flat";
    const fs::path deep = mount->path() / "deep";
    fs::path deepTop = deep;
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
    const std::size_t deepPeak = listingPeak(deep);
    // Ten folders more, and no entry's own cost grows by its depth.
    EXPECT_LT(deepPeak, flatPeak + kFolders * 64) << "flat " << flatPeak << ", deep " << deepPeak;
}

} // namespace
} // namespace tavelin
