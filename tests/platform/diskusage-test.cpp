/*
 * Checks that DiskUsageCounter reports the same disk, uncompressed and referenced byte counts as
 * compsize's TOTAL line. The files are written to a btrfs mounted with compress=zstd, each file
 * set giving a different extent layout. Each file is counted alone and together with the rest of
 * its set, and every set is also counted at once as one tree. Other tests check the fallback to
 * st_blocks times 512, marked approximate, when CAP_SYS_ADMIN is dropped or the file is not on
 * btrfs. They also check that a ListedFile counts through its own descriptor. The mount is made
 * once per suite, and each test is skipped when it could not be made.
 */
#include "platform/DiskUsage.h"

#include "platform/ListedFile.h"
#include "platform/PathAnchor.h"
#include "platform/posix/DiskUsageFile.h"
#include "platform/posix/DriveMapping.h"
#include "support/BtrfsMount.h"
#include "support/FileWriting.h"
#include "support/RunCollectingOutput.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <linux/fs.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavelin {

// What a failed comparison shows, in compsize's terms.
void PrintTo(const DiskUsage& usage, std::ostream* out) {
    *out << "disk " << usage.diskBytes << ", uncompressed " << usage.uncompressedBytes
         << ", referenced " << usage.logicalBytes << (usage.approximate ? " (approximate)" : "");
}

namespace {

namespace fs = std::filesystem;
using test::BtrfsMount;
using Files = std::vector<fs::path>;

// Numbered lines are repeated until there are at least the requested bytes, and the text is then
// cut to exactly that size, so sizes match byte for byte.
std::string compressibleText(std::size_t bytes) {
    std::string text;
    for (std::size_t line = 0; text.size() < bytes; ++line)
        text += "line " + std::to_string(line) + " of a log that compresses well\n";
    text.resize(bytes);
    return text;
}

// A fixed seed gives the same bytes on every run. Each 64-bit draw is cut to its low byte, which
// makes data that does not compress.
std::string noise(std::size_t bytes, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string data(bytes, '\0');
    for (char& byte : data)
        byte = static_cast<char>(random());
    return data;
}

// Writes the bytes at the offset, in place, and waits for them to reach the disk.
void writeAt(const fs::path& file, std::uint64_t offset, const std::string& bytes) {
    // O_CREAT without O_TRUNC: a later call overwrites only its range and keeps the rest of the
    // file, which PartlyOverwritten, ReflinkedCopies and SparseWithAHole rely on.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << file;
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    // fsync pushes the data to disk, so its extents exist before anything counts them.
    EXPECT_EQ(fsync(fd), 0);
    close(fd);
}

void run(const std::vector<std::string>& arguments) {
    std::string output;
    // A fatal assertion here returns only from run, not from the calling test; the failure is
    // still recorded.
    ASSERT_EQ(test::RunCollectingOutput(arguments, output), 0) << arguments.at(0) << ": " << output;
}

// compsize's TOTAL line over these files, in bytes.
DiskUsage compsizeOf(const Files& files) {
    // --bytes makes compsize print exact byte counts instead of rounded units, so they can be
    // compared for equality.
    std::vector<std::string> arguments{"compsize", "--bytes"};
    for (const fs::path& file : files)
        arguments.push_back(file.string());
    std::string output;
    EXPECT_EQ(test::RunCollectingOutput(arguments, output), 0) << output;
    std::istringstream lines(output);
    // Lines that do not parse as a type, a ratio and three numbers are skipped. The numbers are
    // read in compsize's column order: disk, uncompressed, referenced.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string type, ratio;
        DiskUsage usage;
        if (fields >> type >> ratio >> usage.diskBytes >> usage.uncompressedBytes >>
                usage.logicalBytes &&
            type == "TOTAL")
            return usage;
    }
    ADD_FAILURE() << "No TOTAL line from compsize: " << output;
    return {};
}

// On a failed count the failure is recorded and a default DiskUsage is returned, so the caller's
// comparisons still run and report.
DiskUsage countedOn(DiskUsageCounter& counter, const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << file;
    const SystemResult<DiskUsage> usage = counter.Add(DiskUsageCounter::File{fd});
    close(fd);
    EXPECT_TRUE(usage.Succeeded()) << file << ": " << usage.Status().Code();
    return usage.Succeeded() ? usage.Value() : DiskUsage{};
}

// Files made in a folder of a btrfs mounted with compress=zstd, as they are
// found on a file server.
struct FileSet {
    const char* name;
    // Writes the set's files into the given folder and returns their paths in the order they are
    // to be counted.
    std::function<Files(const fs::path& folder)> make;
};

void PrintTo(const FileSet& set, std::ostream* out) {
    *out << set.name;
}

const FileSet kFileSets[] = {
    {"CompressedAsWritten",
     [](const fs::path& folder) {
         writeAt(folder / "log", 0, compressibleText(3'000'000));
         return Files{folder / "log"};
     }},
    {"Incompressible",
     [](const fs::path& folder) {
         writeAt(folder / "photo", 0, noise(1'500'000, 1));
         return Files{folder / "photo"};
     }},
    {"MixedInOneFile",
     [](const fs::path& folder) {
         writeAt(folder / "mixed", 0, compressibleText(700'000) + noise(700'000, 2));
         return Files{folder / "mixed"};
     }},
    {"DefragmentedWithZlib",
     [](const fs::path& folder) {
         writeAt(folder / "old", 0, compressibleText(2'000'000));
         // Defragmenting with -czlib rewrites the file's extents compressed with zlib rather than
         // the mount's zstd.
         run({"btrfs", "filesystem", "defragment", "-czlib", (folder / "old").string()});
         run({"sync", "--file-system", (folder / "old").string()});
         return Files{folder / "old"};
     }},
    {"ReflinkedCopies",
     [](const fs::path& folder) {
         writeAt(folder / "original", 0, compressibleText(1'000'000) + noise(500'000, 3));
         // The reflinked copy shares every extent with the original. Overwriting 100,000 bytes of
         // the copy at offset 200,000 gives it extents of its own there, so the set's total
         // differs from the sum of the two files.
         run({"cp", "--reflink=always", (folder / "original").string(),
              (folder / "copy").string()});
         writeAt(folder / "copy", 200'000, noise(100'000, 4));
         return Files{folder / "original", folder / "copy"};
     }},
    {"PartlyOverwritten",
     [](const fs::path& folder) {
         // One compressed extent then referred to on both sides of the new data.
         writeAt(folder / "edited", 0, compressibleText(128 * 1024));
         // The 32 KiB of noise at offset 32 KiB lands inside the 128 KiB of text written just
         // before.
         writeAt(folder / "edited", 32 * 1024, noise(32 * 1024, 5));
         return Files{folder / "edited"};
     }},
    {"Inline",
     [](const fs::path& folder) {
         // Two small files: 3,000 zeros compress well, while 1,500 random bytes do not.
         writeAt(folder / "zeros", 0, std::string(3000, '\0'));
         writeAt(folder / "random", 0, noise(1500, 6));
         return Files{folder / "zeros", folder / "random"};
     }},
    {"SparseWithAHole",
     [](const fs::path& folder) {
         writeAt(folder / "sparse", 0, compressibleText(100'000));
         // Leaves a hole from 100,000 to 1,000,000; resizing then adds a trailing hole up to
         // 2,000,000 with no data behind it.
         writeAt(folder / "sparse", 1'000'000, noise(40'000, 7));
         fs::resize_file(folder / "sparse", 2'000'000);
         return Files{folder / "sparse"};
     }},
    {"ManyExtents",
     [](const fs::path& folder) {
         // More extent records than one search of the tree returns.
         writeAt(folder / "scattered", 0, "");
         const int fd = open((folder / "scattered").c_str(), O_WRONLY | O_CLOEXEC);
         const std::string block = noise(4096, 9);
         // 4,096 bytes every 8,192 leaves a gap after each block, giving 3,000 separate extents.
         for (off_t offset = 0; offset < 3000 * 8192; offset += 8192)
             EXPECT_EQ(pwrite(fd, block.data(), block.size(), offset), 4096);
         EXPECT_EQ(fsync(fd), 0);
         close(fd);
         return Files{folder / "scattered"};
     }},
    {"Preallocated",
     [](const fs::path& folder) {
         writeAt(folder / "reserved", 0, "");
         const int fd = open((folder / "reserved").c_str(), O_WRONLY | O_CLOEXEC);
         // Mode 0 reserves 1,000,000 bytes and sets the file size without writing data.
         EXPECT_EQ(fallocate(fd, 0, 0, 1'000'000), 0);
         close(fd);
         // Written in part: a written extent between two preallocated ones.
         writeAt(folder / "reserved", 300'000, noise(100'000, 8));
         return Files{folder / "reserved"};
     }},
};

class DiskUsageOnBtrfs : public testing::TestWithParam<FileSet> {
protected:
    // s_whyNot receives the reason when the mount cannot be created; SetUp uses it to skip.
    static void SetUpTestSuite() { s_mount = BtrfsMount::Create("compress=zstd", &s_whyNot); }
    static void TearDownTestSuite() { s_mount.reset(); }
    void SetUp() override { TAVELIN_SKIP_WITHOUT_MOUNT(s_mount, s_whyNot); }

    // Each set gets its own subfolder, and create_directories does nothing when the folder already
    // exists.
    static fs::path folderFor(const std::string& name) {
        const fs::path folder = s_mount->path() / name;
        fs::create_directories(folder);
        return folder;
    }

    static std::unique_ptr<BtrfsMount> s_mount;
    static std::string s_whyNot;
};

std::unique_ptr<BtrfsMount> DiskUsageOnBtrfs::s_mount;
std::string DiskUsageOnBtrfs::s_whyNot;

// Each file alone, and the set, counts exactly what compsize prints for it.
TEST_P(DiskUsageOnBtrfs, CountsWhatCompsizePrints) {
    const Files files = GetParam().make(folderFor(GetParam().name));
    // Syncing the whole file system settles every extent before either counter or compsize reads
    // them.
    run({"sync", "--file-system", s_mount->path().string()});

    // set accumulates every file of the set, while alone is fresh for each file.
    DiskUsageCounter set;
    for (const fs::path& file : files) {
        DiskUsageCounter alone;
        const DiskUsage own = countedOn(alone, file);
        EXPECT_EQ(own, compsizeOf({file})) << file;
        EXPECT_EQ(alone.Total(), own) << file;
        EXPECT_FALSE(own.approximate);
        // Add returns the file's own figures even when its extents were already counted in set.
        // set.Total() must still match compsize over all files, which counts shared extents once.
        EXPECT_EQ(countedOn(set, file), own) << file;
    }
    EXPECT_EQ(set.Total(), compsizeOf(files));
}

// Each instance is named after its set, so the test name shows the layout that failed.
INSTANTIATE_TEST_SUITE_P(FileSets, DiskUsageOnBtrfs, testing::ValuesIn(kFileSets),
                         [](const testing::TestParamInfo<FileSet>& set) {
                             return std::string(set.param.name);
                         });

// Every kind of file together, in one count, as compsize counts the tree.
TEST_F(DiskUsageOnBtrfs, CountsATreeOfEveryKindAsCompsize) {
    Files all;
    for (const FileSet& set : kFileSets) {
        // The tree/ prefix keeps these files apart from the per-set folders of the parameterised
        // test.
        const Files made = set.make(folderFor(std::string("tree/") + set.name));
        all.insert(all.end(), made.begin(), made.end());
    }
    run({"sync", "--file-system", s_mount->path().string()});
    DiskUsageCounter counter;
    for (const fs::path& file : all)
        countedOn(counter, file);
    EXPECT_EQ(counter.Total(), compsizeOf(all));
    // compsize counts a file named twice twice where nothing is shared (inline data).
    const fs::path inlineFile = folderFor("tree/Inline") / "zeros";
    const DiskUsage once = counter.Total();
    // Counting the zeros file a second time must raise the total, and compsize given the same path
    // twice must agree.
    countedOn(counter, inlineFile);
    Files again = all;
    again.push_back(inlineFile);
    EXPECT_EQ(counter.Total(), compsizeOf(again));
    EXPECT_NE(counter.Total(), once);
}

// The figures of a user who may not read btrfs's extent records, and of a
// file system that keeps none: the blocks the file has, marked approximate.
DiskUsage countedWithoutSysAdmin(const fs::path& file) {
    // The child sends its DiskUsage back as raw bytes through the pipe; it runs the same program
    // image after fork, so the layout matches.
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Only the child drops CAP_SYS_ADMIN from its effective set, so the parent and later tests
        // keep it. The current sets are read with capget, one bit is cleared, and they are written
        // back with capset.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct capabilities[_LINUX_CAPABILITY_U32S_3]{};
        if (syscall(SYS_capget, &header, capabilities) != 0)
            _exit(1);
        capabilities[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective &= ~CAP_TO_MASK(CAP_SYS_ADMIN);
        if (syscall(SYS_capset, &header, capabilities) != 0)
            _exit(1);
        DiskUsageCounter counter;
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const SystemResult<DiskUsage> usage = counter.Add(DiskUsageCounter::File{fd});
        if (!usage.Succeeded())
            _exit(2);
        const DiskUsage value = usage.Value();
        // Exit codes tell the failures apart: 1 for capabilities, 2 for a failed count, 3 for a
        // short write. The parent expects 0.
        _exit(write(channel[1], &value, sizeof value) == sizeof value ? 0 : 3);
    }
    // Closing the parent's write end makes read return 0, rather than wait forever, if the child
    // exits without writing.
    close(channel[1]);
    DiskUsage usage;
    EXPECT_EQ(read(channel[0], &usage, sizeof usage), static_cast<ssize_t>(sizeof usage));
    close(channel[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return usage;
}

TEST_F(DiskUsageOnBtrfs, WithoutExtentRecordsCountsAllocatedBlocksAsApproximate) {
    const test::TempDir elsewhere;
    const fs::path onBtrfs = folderFor("approximate") / "log";
    writeAt(onBtrfs, 0, compressibleText(1'000'000));
    const fs::path notOnBtrfs = elsewhere.path() / "log";
    writeAt(notOnBtrfs, 0, compressibleText(1'000'000));

    for (const fs::path& file : {onBtrfs, notOnBtrfs}) {
        struct stat status {};
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        const auto size = static_cast<std::uint64_t>(status.st_size);
        // Expected figures: disk bytes are st_blocks times 512, uncompressed and referenced bytes
        // are both st_size, and approximate is set.
        const DiskUsage expected{static_cast<std::uint64_t>(status.st_blocks) * 512, size, size,
                                 true};
        EXPECT_EQ(countedWithoutSysAdmin(file), expected) << file;
    }
    DiskUsageCounter counter;
    // With CAP_SYS_ADMIN kept, a file outside btrfs is still counted as approximate.
    EXPECT_TRUE(countedOn(counter, notOnBtrfs).approximate);
}

// A listed file counts through the descriptor it was checked with; what is
// no regular file is refused without being opened.
TEST_F(DiskUsageOnBtrfs, ListedFileCountsThroughItsDescriptor) {
    const fs::path folder = folderFor("listed");
    writeAt(folder / "log", 0, compressibleText(500'000));
    // The FIFO is the entry that is not a regular file.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    run({"sync", "--file-system", s_mount->path().string()});
    SetDriveRoot(s_mount->path().string());
    const PathAnchor anchor("C:\\listed\\");

    SystemResult<ListedFile> file = ListedFile::Open("C:\\listed\\log", {});
    ASSERT_TRUE(file.Succeeded()) << file.Status().Code();
    DiskUsageCounter counter;
    const SystemResult<DiskUsage> usage = file.Value().CountDiskUsage(counter);
    ASSERT_TRUE(usage.Succeeded()) << usage.Status().Code();
    EXPECT_EQ(usage.Value(), compsizeOf({folder / "log"}));

    SystemResult<ListedFile> pipe = ListedFile::Open("C:\\listed\\pipe", {});
    ASSERT_TRUE(pipe.Succeeded()) << pipe.Status().Code();
    // The FIFO is refused with EOPNOTSUPP, and the unchanged total shows that nothing was added
    // for it.
    EXPECT_EQ(pipe.Value().CountDiskUsage(counter).Status(), SystemStatus::FromErrno(EOPNOTSUPP));
    EXPECT_EQ(counter.Total(), usage.Value());
}

} // namespace
} // namespace tavelin
