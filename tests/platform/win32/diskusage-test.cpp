/*
 * Checks that DiskUsageCounter, given a file's handle, reports the file's allocation as disk
 * bytes, its length as logical and uncompressed bytes, and an exact result. It also checks that
 * the counter's running total counts a second hard-linked name of the same file in logical bytes
 * only. countedOn and allocationSize each open the file for attribute reads with full sharing.
 * countedOn passes that handle to the counter, while allocationSize reads FileStandardInfo as the
 * value to compare against. The last test reaches the same counter through
 * ListedFile::CountDiskUsage.
 */
#include "platform/DiskUsage.h"

#include "platform/ListedFile.h"
#include "platform/OpenedFolder.h"
#include "platform/PathAnchor.h"
#include "platform/win32/DiskUsageFile.h"
#include "support/FileWriting.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <windows.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

// The handle is closed as soon as Add returns. A failed open or count is recorded as a test
// failure, and a zeroed DiskUsage comes back so that the caller's comparisons still run.
DiskUsage countedOn(DiskUsageCounter& counter, const fs::path& file) {
    const HANDLE handle = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << file;
    const SystemResult<DiskUsage> usage = counter.Add(DiskUsageCounter::File{handle});
    CloseHandle(handle);
    EXPECT_TRUE(usage.Succeeded()) << file << ": " << usage.Status().Code();
    return usage.Succeeded() ? usage.Value() : DiskUsage{};
}

// What an uncompressed file takes on the disk: its allocation, whole
// clusters (GetCompressedFileSizeW would tell its size).
std::uint64_t allocationSize(const fs::path& file) {
    const HANDLE handle = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    // Zeroed so that a failed query yields an allocation of 0 rather than leftover stack contents.
    FILE_STANDARD_INFO standard{};
    EXPECT_TRUE(GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard));
    CloseHandle(handle);
    return static_cast<std::uint64_t>(standard.AllocationSize.QuadPart);
}

// Read through the file's handle; a file reached again by another name adds
// only its references.
TEST(DiskUsage, CountsAnUncompressedFilesAllocationOnceAFile) {
    const test::TempDir folder;
    const std::string data(300'000, 'x');
    test::WriteFile(folder.path() / "file", data);
    ASSERT_TRUE(CreateHardLinkW((folder.path() / "link").c_str(), (folder.path() / "file").c_str(),
                                nullptr));

    DiskUsageCounter counter;
    const DiskUsage own = countedOn(counter, folder.path() / "file");
    EXPECT_EQ(own.diskBytes, allocationSize(folder.path() / "file"));
    // The allocation is whole clusters, so it is at least the data size: with 4096-byte clusters,
    // 300,000 bytes take 74 clusters, which is 303,104 bytes.
    EXPECT_GE(own.diskBytes, data.size());
    EXPECT_EQ(own.logicalBytes, data.size());
    EXPECT_EQ(own.uncompressedBytes, data.size());
    EXPECT_FALSE(own.approximate);
    EXPECT_EQ(countedOn(counter, folder.path() / "link"), own);
    // The file and its link share one allocation, so disk and uncompressed bytes count once while
    // logical bytes add up per name: 300,000 counted twice is 600,000.
    EXPECT_EQ(counter.Total(),
              (DiskUsage{own.diskBytes, own.uncompressedBytes, 2 * own.logicalBytes, false}));
}

TEST(DiskUsage, ListedFileCountsThroughItsHandle) {
    const test::TempDir root;
    fs::create_directories(root.path() / "tree");
    test::WriteFile(root.path() / "tree" / "file", std::string(70'000, 'y'));
    const std::string treeText = test::ProgramFolder(root.path() / "tree").text();
    const PathAnchor anchor(treeText);

    SystemResult<ListedFile> file = ListedFile::Open(treeText + "file", {});
    ASSERT_TRUE(file.Succeeded()) << file.Status().Code();
    DiskUsageCounter counter;
    const SystemResult<DiskUsage> usage = file.Value().CountDiskUsage(counter);
    ASSERT_TRUE(usage.Succeeded()) << usage.Status().Code();
    EXPECT_EQ(usage.Value().diskBytes, allocationSize(root.path() / "tree" / "file"));
    EXPECT_EQ(usage.Value().logicalBytes, 70'000u);

    // Only one file went through this counter, so its total is exactly that file's usage.
    EXPECT_EQ(counter.Total(), usage.Value());
}

} // namespace
} // namespace tavelin
