/*
 * Tests the compression estimate in five ways: the one-in-eight savings rule on fixed sizes, the
 * estimate against real btrfs compression as counted by compsize for each algorithm, that
 * estimating leaves a file untouched, that sampling a large file stays close to reading it whole,
 * and that paths which are no regular file fail with errno codes. Data comes from seeded
 * generators, so every run writes the same bytes. writeMixedTree builds a tree and estimateTree
 * sums its per-file estimates. Tests needing btrfs skip when no mount can be made.
 */
#include "platform/CompressionEstimate.h"
#include "support/BtrfsMount.h"
#include "support/FileProbe.h"
#include "support/RunCollectingOutput.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <random>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t kKiB = 1024;

// The expected flags show the boundary: 32768 bytes shrinking to 28672 saves exactly one eighth
// and passes, while one byte more fails. Equal sizes, growth and the empty case all fail.
TEST(SavesLessThanOneUnitInEight, WeighsTheRoomSavedAgainstTheRoomTaken) {
    const struct {
        std::uint64_t before;
        std::uint64_t after;
        bool savesTooLittle;
    } cases[] = {
        {8 * 4096, 7 * 4096, false}, // exactly one in eight
        {8 * 4096, 7 * 4096 + 1, true},
        {1024 * 1024, 128 * 1024, false},
        {1024 * 1024, 1024 * 1024, true},
        {4096, 4096, true}, // a small file cannot shrink below a sector
        {0, 0, true},       // an empty one has nothing to save
        {4096, 8192, true},
    };
    // The case tables hold only two sizes, so logicalBytes and uncompressedDiskBytes both take the
    // size before.
    for (const auto& c : cases) {
        CompressionEstimate estimate;
        estimate.logicalBytes = c.before;
        estimate.uncompressedDiskBytes = c.before;
        estimate.estimatedDiskBytes = c.after;
        EXPECT_EQ(SavesLessThanOneUnitInEight(estimate), c.savesTooLittle)
            << c.before << " -> " << c.after;
    }
}

// Text-like data: words drawn at random from a small vocabulary, which
// compresses about as well as logs and source code do.
std::string textLike(std::size_t length, std::mt19937_64& random) {
    // Thirty-two short tokens, so the random picks below index 0 to 31.
    static const char* const words[] = {
        "the",   "server", "request", "error",    "value", "config", "return", "user",
        "while", "block",  "extent",  "compress", "data",  "file",   "folder", "time",
        "for",   "if",     "and",     "0x7f3a",   "42",    "INFO",   "WARN",   "{",
        "}",     ";",      "=",       "int",      "const", "status", "open",   "read"};
    std::string text;
    // The extra room lets the last word and its separator run past length before resize trims
    // them.
    text.reserve(length + 16);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    while (text.size() < length) {
        text += words[pick(random)];
        // Each separator takes its own draw. The values 0, 9, 18 and 27 of 0 to 31 give a newline,
        // so about one separator in eight is a newline.
        text += pick(random) % 9 == 0 ? '\n' : ' ';
    }
    // Cuts the last word off at exactly length bytes.
    text.resize(length);
    return text;
}

std::string randomBytes(std::size_t length, std::mt19937_64& random) {
    std::string bytes(length, '\0');
    // One 64-bit draw fills eight bytes, low byte first. The inner bound stops at length, so for
    // 13 bytes the second draw supplies only five.
    for (std::size_t i = 0; i < length; i += 8) {
        const std::uint64_t word = random();
        for (std::size_t b = 0; b < 8 && i + b < length; ++b)
            bytes[i + b] = static_cast<char>(word >> (8 * b));
    }
    return bytes;
}

// Alternating runs of text and noise whose edges fall inside units.
std::string mixed(std::size_t length, std::mt19937_64& random) {
    std::string bytes;
    // Runs start with 300 KiB of text and alternate with 200 KiB of noise, so each pair spans 500
    // KiB. Every run draws from the same generator, so the order of calls fixes the bytes.
    for (bool text = true; bytes.size() < length; text = !text)
        bytes += text ? textLike(300 * kKiB, random) : randomBytes(200 * kKiB, random);
    // The final run is trimmed, so the file ends partway through text or noise.
    bytes.resize(length);
    return bytes;
}

// A tree of the kinds of data a file server holds, in sizes that end inside
// a unit and inside a sector.
void writeMixedTree(const fs::path& root) {
    // A fixed seed, with files written in this order, gives the same tree on every run.
    std::mt19937_64 random(19);
    fs::create_directories(root / "logs");
    fs::create_directories(root / "photos");
    fs::create_directories(root / "disks");
    // Log sizes step by 700 KiB from 1500 KiB, so the last is 5000 KiB plus 123 bytes.
    for (int i = 0; i < 6; ++i)
        test::WriteFile(root / "logs" / ("app" + std::to_string(i) + ".log"),
                        textLike((1500 + 700 * i) * kKiB + 123, random));
    // Random bytes stand for data that will not compress. The sizes run 2000, 2333, 2666 and 2999
    // KiB plus 77 bytes.
    for (int i = 0; i < 4; ++i)
        test::WriteFile(root / "photos" / ("img" + std::to_string(i) + ".jpg"),
                        randomBytes((2000 + 333 * i) * kKiB + 77, random));
    test::WriteFile(root / "disks" / "zeros.img", std::string(3 * 1024 * kKiB, '\0'));
    // The zero file is the most compressible case. The mixed file adds 4000 bytes beyond 9 MiB.
    test::WriteFile(root / "disks" / "mixed.bin", mixed(9 * 1024 * kKiB + 4000, random));
}

// A file that fails is recorded as a test failure but left out, so the sums still cover the rest.
// sampled ends true if any file was sampled.
CompressionEstimate estimateTree(const fs::path& root, const EstimateMethod& method) {
    CompressionEstimate total;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const SystemResult<CompressionEstimate> file =
            EstimateCompression(entry.path().string(), method);
        EXPECT_TRUE(file.Succeeded()) << entry.path() << ": " << file.Status().Code();
        if (!file.Succeeded())
            continue;
        total.logicalBytes += file.Value().logicalBytes;
        total.uncompressedDiskBytes += file.Value().uncompressedDiskBytes;
        total.estimatedDiskBytes += file.Value().estimatedDiskBytes;
        total.sampled = total.sampled || file.Value().sampled;
    }
    return total;
}

// The bytes on disk of the tree's data, as compsize counts them.
std::uint64_t compsizeDiskBytes(const fs::path& root) {
    std::string output;
    // The -b flag asks compsize for plain byte counts, which the parse below needs.
    EXPECT_EQ(test::RunCollectingOutput({"compsize", "-b", root.string()}, output), 0) << output;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string type, percent;
        std::uint64_t diskBytes = 0;
        // Only a line whose first field is TOTAL counts, with disk bytes as its third field. Lines
        // that do not parse as word, word, number are skipped.
        if (fields >> type >> percent >> diskBytes && type == "TOTAL")
            return diskBytes;
    }
    ADD_FAILURE() << "compsize printed no total: " << output;
    // Returns 0 after recording the failure, so the caller's arithmetic still runs.
    return 0;
}

// name serves as the test name and as the -c argument to defragment. mountOptions is applied on
// remount.
struct AlgorithmCase {
    const char* name;
    const char* mountOptions;
    EstimateMethod method;
};

class EstimateAgainstBtrfs : public testing::TestWithParam<AlgorithmCase> {};

// The tree is written uncompressed, estimated, then compressed for real as
// a run compresses it, and the estimate held against what compsize counts.
TEST_P(EstimateAgainstBtrfs, IsWithinFivePerCentOfTheRealResultOnAMixedTree) {
    // Skips unless compsize is executable in one of the two usual directories.
    if (access("/usr/sbin/compsize", X_OK) != 0 && access("/usr/bin/compsize", X_OK) != 0)
        GTEST_SKIP() << "compsize (Debian package btrfs-compsize) is not installed";
    std::string whyNot;
    // A 400 MB filesystem with no mount options, so the tree is first written uncompressed.
    const auto btrfs = test::BtrfsMount::Create("", 400ull * 1000 * 1000, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(btrfs, whyNot);
    const fs::path root = btrfs->path() / "tree";
    writeMixedTree(root);
    // Flushes the writes so their extents exist before compsize counts them.
    sync();

    // The estimate is taken from the uncompressed files, before any real compression.
    const CompressionEstimate estimate = estimateTree(root, GetParam().method);
    const std::uint64_t before = compsizeDiskBytes(root);

    // The remount turns on compression. defragment with -c then rewrites every file compressed
    // with the same algorithm.
    ASSERT_EQ(mount(nullptr, btrfs->path().c_str(), nullptr, MS_REMOUNT, GetParam().mountOptions),
              0);
    std::string output;
    ASSERT_EQ(test::RunCollectingOutput({"btrfs", "filesystem", "defragment", "-r",
                                         std::string("-c") + GetParam().name, root.string()},
                                        output),
              0)
        << output;
    sync();
    const std::uint64_t after = compsizeDiskBytes(root);

    // The error is relative to the real result. An estimate of 105 against 100 actual gives 0.05,
    // the edge of the tolerance.
    const double error =
        (static_cast<double>(estimate.estimatedDiskBytes) - static_cast<double>(after)) /
        static_cast<double>(after);
    std::cout << GetParam().name << ": " << estimate.logicalBytes << " bytes, " << before
              << " on disk before, " << after << " after, estimated " << estimate.estimatedDiskBytes
              << " (" << error * 100 << " %)" << (estimate.sampled ? ", sampled" : "") << "\n";
    // The uncompressed figure must match compsize's count exactly, not just approximately.
    EXPECT_EQ(estimate.uncompressedDiskBytes, before);
    // Guards against compression not having happened, which would make the error check
    // meaningless.
    EXPECT_LT(after, before);
    EXPECT_NEAR(error, 0.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Algorithms, EstimateAgainstBtrfs,
    testing::Values(AlgorithmCase{"zstd", "compress=zstd:3", {EstimateAlgorithm::Zstd, 3}},
                    AlgorithmCase{"zlib", "compress=zlib:3", {EstimateAlgorithm::Zlib, 3}},
                    AlgorithmCase{"lzo", "compress=lzo", {EstimateAlgorithm::Lzo, 0}}),
    [](const testing::TestParamInfo<AlgorithmCase>& algorithm) {
        return std::string(algorithm.param.name);
    });

// What a reader may not change; the contents are hashed apart, since hashing
// reads them and moves their access time.
struct Observed {
    // The zeroed statx keeps fields the call leaves unfilled equal between the two observations.
    struct statx status {};
    int flags = 0;
};

Observed observe(const fs::path& file) {
    Observed seen;
    EXPECT_EQ(statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_ALL, &seen.status), 0);
    // O_NOATIME keeps this open from moving the access time it is about to compare.
    const int fd = open(file.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &seen.flags), 0);
    close(fd);
    return seen;
}

// statx_timestamp has no equality operator, so this compares seconds and nanoseconds.
bool operator==(const struct statx_timestamp& a, const struct statx_timestamp& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// An estimate reads the file and nothing more: on a mount that updates
// access times (strictatime), with the compression flag set and a mode
// without write permission, every file is left exactly as it was.
TEST(EstimateCompression, ChangesNothing) {
    std::string whyNot;
    // With strictatime, any plain read during the estimate would update the access time.
    const auto btrfs = test::BtrfsMount::Create("compress=zstd,strictatime", &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(btrfs, whyNot);
    std::mt19937_64 random(8);
    const fs::path files[] = {btrfs->path() / "text", btrfs->path() / "noise",
                              btrfs->path() / "mixed"};
    test::WriteFile(files[0], textLike(700 * kKiB, random));
    test::WriteFile(files[1], randomBytes(900 * kKiB, random));
    test::WriteFile(files[2], mixed(40 * 1024 * kKiB, random));
    // Setting the compression flag on the text file checks that the estimate does not clear or
    // change it.
    const int fd = open(files[0].c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    ASSERT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    flags |= FS_COMPR_FL;
    ASSERT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    close(fd);
    // The noise file is made read-only, so its mode must come back unchanged.
    ASSERT_EQ(chmod(files[1].c_str(), 0444), 0);
    sync();

    for (const fs::path& file : files) {
        // The hash is taken before the first observation and after the second, so its own reads
        // fall outside the window being compared.
        const std::string hashBefore = test::Sha256Uncached(file);
        const Observed before = observe(file);
        for (const EstimateAlgorithm algorithm :
             {EstimateAlgorithm::Zstd, EstimateAlgorithm::Zlib, EstimateAlgorithm::Lzo})
            ASSERT_TRUE(EstimateCompression(file.string(), {algorithm, 3}).Succeeded()) << file;
        // Flushes any change the estimates might have caused, so the second observation would see
        // it.
        sync();
        const Observed after = observe(file);
        EXPECT_EQ(test::Sha256Uncached(file), hashBefore) << file;
        EXPECT_EQ(after.status.stx_mode, before.status.stx_mode) << file;
        EXPECT_TRUE(after.status.stx_atime == before.status.stx_atime) << file;
        EXPECT_TRUE(after.status.stx_mtime == before.status.stx_mtime) << file;
        EXPECT_TRUE(after.status.stx_ctime == before.status.stx_ctime) << file;
        EXPECT_EQ(after.flags, before.flags) << file;
    }
}

// A large file is sampled, and the sample tells much the same as the whole.
TEST(EstimateCompression, SamplesLargeFilesEvenly) {
    const test::TempDir folder;
    std::mt19937_64 random(5);
    const fs::path file = folder.path() / "large";
    // 24 MiB plus 999 bytes, so the file does not end on a round boundary.
    test::WriteFile(file, mixed(24 * 1024 * kKiB + 999, random));
    const EstimateMethod method{EstimateAlgorithm::Zstd, 3};

    // The two calls differ only in the third argument. The expectations require the result with
    // 1000 not to be sampled and the one with 64 to be sampled.
    const SystemResult<CompressionEstimate> whole =
        EstimateCompression(file.string(), method, 1000);
    const SystemResult<CompressionEstimate> sample = EstimateCompression(file.string(), method, 64);
    ASSERT_TRUE(whole.Succeeded());
    ASSERT_TRUE(sample.Succeeded());
    EXPECT_FALSE(whole.Value().sampled);
    EXPECT_TRUE(sample.Value().sampled);
    // Sampling may change only the estimated size. The logical and uncompressed figures must be
    // exact.
    EXPECT_EQ(sample.Value().logicalBytes, whole.Value().logicalBytes);
    EXPECT_EQ(sample.Value().uncompressedDiskBytes, whole.Value().uncompressedDiskBytes);
    // The sampled estimate must lie within 5 % of the whole-file estimate.
    EXPECT_NEAR(static_cast<double>(sample.Value().estimatedDiskBytes),
                static_cast<double>(whole.Value().estimatedDiskBytes),
                0.05 * static_cast<double>(whole.Value().estimatedDiskBytes));
}

// What is not a regular file, or not there, is refused with the system's code.
TEST(EstimateCompression, RefusesWhatIsNoRegularFile) {
    const test::TempDir folder;
    fs::create_directory(folder.path() / "folder");
    test::WriteFile(folder.path() / "target", "data");
    // The link must fail with ELOOP, so the estimate does not follow it to its regular target.
    fs::create_symlink(folder.path() / "target", folder.path() / "link");
    ASSERT_EQ(mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        int code;
    } cases[] = {{"folder", EISDIR}, {"link", ELOOP}, {"fifo", EINVAL}, {"missing", ENOENT}};
    for (const auto& c : cases) {
        const SystemResult<CompressionEstimate> estimate =
            EstimateCompression((folder.path() / c.name).string(), {});
        ASSERT_FALSE(estimate.Succeeded()) << c.name;
        // The status code is unsigned, so each errno value is cast before the comparison.
        EXPECT_EQ(estimate.Status().Code(), static_cast<std::uint32_t>(c.code)) << c.name;
    }
}

} // namespace
} // namespace tavelin
