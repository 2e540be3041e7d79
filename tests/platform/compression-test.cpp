#include "platform/Compression.h"
#include "platform/Errors.h"
#include "platform/FileAttributes.h"
#include "platform/ListedFile.h"
#include "platform/ProgramErrors.h"
#include "platform/SystemError.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/MountCompression.h"
#include "platform/posix/StatxAttributes.h"
#include "support/BtrfsMount.h"
#include "support/FileProbe.h"
#include "support/ProcessProbe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <optional>
#include <random>
#include <stop_token>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using test::BtrfsMount;
using test::LoopMount;

constexpr std::size_t kSeveralMegabytes = 8'000'000;
// A long file is rewritten a few megabytes at a time: this is two windows and
// part of a third.
constexpr std::size_t kSeveralRewriteWindows = 20'000'000;
constexpr timespec kOldTime = {1262304000, 123456700}; // 2010-01-01, with a fraction

std::uint32_t attributeWordOf(const fs::path& entry) {
    struct statx status {};
    EXPECT_EQ(statx(AT_FDCWD, entry.c_str(), AT_SYMLINK_NOFOLLOW, posix::kStatxMask, &status), 0);
    return posix::AttributeWordFromStatx(status, entry.filename().string());
}

// The descriptors open now, the mount table among them: once read, it stays
// open for the process, so it is no handle left open by a call.
std::size_t descriptorsBeforeCalls() {
    posix::MountCompressionOf(0);
    return test::OpenDescriptorCount();
}

bool isCompressed(const fs::path& entry) {
    return attributeWordOf(entry) & faCompressed;
}

// The inode flags (chattr's), where the file system has them.
std::optional<int> inodeFlags(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    const bool read = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0)
        close(fd);
    return read ? std::optional(flags) : std::nullopt;
}

// Sets the flags once what was written before has reached the disk under the old ones.
void setInodeFlags(const fs::path& file, int flags) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(fsync(fd), 0) << file;
    EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << file;
    close(fd);
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file's extents as the file system holds them at this moment: mapped
// without FIEMAP_FLAG_SYNC, so nothing is written or waited for first.
struct ExtentsNow {
    std::uint64_t mappedBytes = 0;
    bool anyEncoded = false;
    bool allEncoded = true;
    bool anyPending = false; // delayed allocation, or not yet placed on the disk
};

ExtentsNow extentsNow(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << file;
    constexpr std::uint32_t kBatch = 256;
    std::vector<std::uint64_t> storage(
        (sizeof(fiemap) + kBatch * sizeof(fiemap_extent)) / sizeof(std::uint64_t) + 1);
    auto* map = reinterpret_cast<fiemap*>(storage.data());
    ExtentsNow now;
    for (std::uint64_t start = 0;;) {
        *map = fiemap{};
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kBatch;
        if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            ADD_FAILURE() << "FIEMAP " << file << ": " << errno;
            break;
        }
        bool last = map->fm_mapped_extents == 0;
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            const bool encoded = extent.fe_flags & FIEMAP_EXTENT_ENCODED;
            now.mappedBytes += extent.fe_length;
            now.anyEncoded = now.anyEncoded || encoded;
            now.allEncoded = now.allEncoded && encoded;
            now.anyPending = now.anyPending ||
                             (extent.fe_flags & (FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN));
            start = extent.fe_logical + extent.fe_length;
            last = extent.fe_flags & FIEMAP_EXTENT_LAST;
        }
        if (last)
            break;
    }
    close(fd);
    return now;
}

// Reports whether anything opened the watched entry (an O_PATH handle, which
// reads and writes nothing, does not count).
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& entry) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(inotify_add_watch(m_fd, entry.c_str(), IN_OPEN | IN_DONT_FOLLOW), 0) << entry;
    }
    ~OpenWatch() { close(m_fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool sawOpen() const {
        alignas(inotify_event) char buffer[4096];
        return read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
};

// Calls NtfsSetFileCompression and expects EOSError with the code, also left
// as the thread's last error.
void expectOsError(std::string_view path, CompressionState state, int code) {
    SetLastSystemError(0);
    try {
        NtfsSetFileCompression(path, state);
        ADD_FAILURE() << path << " raised nothing";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.ErrorCode(), static_cast<std::uint32_t>(code)) << error.what();
    }
    EXPECT_EQ(LastSystemError(), static_cast<std::uint32_t>(code));
}

// Everything a failed call must leave as it was (the bytes, for a file).
struct EntrySnapshot {
    explicit EntrySnapshot(const fs::path& entry)
        : modified(test::ModificationTime(entry)), mode(fs::status(entry).permissions()),
          flags(inodeFlags(entry)) {
        if (fs::is_regular_file(entry))
            sha256 = test::Sha256Uncached(entry);
    }
    void expectUnchanged(const fs::path& entry) const {
        if (sha256) {
            EXPECT_EQ(test::Sha256Uncached(entry), *sha256) << entry;
        }
        EXPECT_TRUE(sameTime(test::ModificationTime(entry), modified)) << entry;
        EXPECT_EQ(fs::status(entry).permissions(), mode) << entry;
        EXPECT_EQ(inodeFlags(entry), flags) << entry;
    }
    std::optional<std::string> sha256;
    timespec modified;
    fs::perms mode;
    std::optional<int> flags;
};

// Drive C: is rooted in a btrfs mounted with compress=zstd.
class BtrfsCompression : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        m_mount = BtrfsMount::Create("compress=zstd", &whyNot);
        TAVELIN_SKIP_WITHOUT_MOUNT(m_mount, whyNot);
        SetDriveRoot(m_mount->path().string());
    }
    void TearDown() override { SetDriveRoot("/"); }

    fs::path at(const char* name) const { return m_mount->path() / name; }

    // A file with uncompressed extents, written before the mount's compression
    // could reach it, and an old modification time.
    fs::path plainFile(const char* name, std::string_view contents) const {
        const fs::path file = at(name);
        test::WriteFile(file, "");
        setInodeFlags(file, FS_NOCOMP_FL);
        test::AppendToFile(file, contents);
        setInodeFlags(file, 0);
        test::SetModificationTime(file, kOldTime);
        return file;
    }

    std::unique_ptr<BtrfsMount> m_mount;
};

TEST_F(BtrfsCompression, CompressesInPlaceAndDecompressesBack) {
    const fs::path file = plainFile("data.txt", test::CompressibleText(kSeveralRewriteWindows));
    const std::string sha256 = test::Sha256Uncached(file);
    ASSERT_FALSE(test::HasEncodedExtents(file));
    ASSERT_FALSE(isCompressed(file));
    SetLastSystemError(12345);

    NtfsSetFileCompression("C:\\data.txt", CompressionState::Default);
    EXPECT_TRUE(test::HasEncodedExtents(file));
    EXPECT_TRUE(isCompressed(file));
    EXPECT_EQ(test::Sha256Uncached(file), sha256);
    EXPECT_TRUE(sameTime(test::ModificationTime(file), kOldTime));

    NtfsSetFileCompression("C:\\data.txt", CompressionState::None);
    EXPECT_FALSE(test::HasEncodedExtents(file));
    EXPECT_FALSE(isCompressed(file));
    EXPECT_EQ(test::Sha256Uncached(file), sha256);
    EXPECT_TRUE(sameTime(test::ModificationTime(file), kOldTime));
    EXPECT_EQ(LastSystemError(), 12345u) << "set although nothing failed";

    // As on NTFS, what is written to a decompressed file later stays
    // uncompressed, although the mount compresses new data.
    test::AppendToFile(file, test::CompressibleText(2'000'000));
    EXPECT_FALSE(test::HasEncodedExtents(file));
    test::WriteFile(at("new.txt"), test::CompressibleText(2'000'000));
    EXPECT_TRUE(test::HasEncodedExtents(at("new.txt"))) << "the mount does not compress";
}

// The btrfs compression property, if the file has one.
std::optional<std::string> compressionProperty(const fs::path& file) {
    char value[64];
    const ssize_t length = getxattr(file.c_str(), "btrfs.compression", value, sizeof value);
    if (length < 0) {
        EXPECT_EQ(errno, ENODATA) << file;
        return std::nullopt;
    }
    return std::string(value, static_cast<std::size_t>(length));
}

// A run's change of a long file, stopped before it starts, rewrites the
// first part (8 MiB) of the file and no more: the file keeps its bytes, its
// mark, flags and property, the call returns only once what it rewrote is
// on the disk, and a decompression gives back the room it took. The next
// change, unstopped, finishes the file.
TEST_F(BtrfsCompression, StoppedChangeRewritesOnlyTheFirstPartAndKeepsTheMark) {
    constexpr std::uint64_t kFirstPart = 8 * 1024 * 1024;
    constexpr std::size_t kThreeParts = 3 * kFirstPart;
    const struct {
        const char* name;
        bool compressedBefore;
        CompressionState state;
    } cases[] = {
        {"to-compress", false, CompressionState::Default},
        {"to-decompress", true, CompressionState::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = plainFile(c.name, test::CompressibleText(kThreeParts));
        const std::string programPath = "C:\\" + std::string(c.name);
        if (c.compressedBefore)
            NtfsSetFileCompression(programPath, CompressionState::Default);
        ASSERT_EQ(test::HasEncodedExtents(file), c.compressedBefore);
        const EntrySnapshot before(file);
        const std::optional<std::string> propertyBefore = compressionProperty(file);

        std::stop_source stop;
        stop.request_stop();
        DecompressionRoom room;
        {
            SystemResult<ListedFile> opened = ListedFile::Open(programPath, {});
            ASSERT_TRUE(opened.Succeeded()) << opened.Status().Code();
            EXPECT_EQ(opened.Value().SetCompression(c.state, room, stop.get_token()),
                      SystemStatus::Failure(kErrorStopped));
        }
        EXPECT_FALSE(extentsNow(file).anyPending) << "returned before its data was written";
        bool firstPartSeen = false;
        bool restSeen = false;
        for (const test::Extent& extent : test::ExtentsOf(file)) {
            const bool encoded = extent.flags & FIEMAP_EXTENT_ENCODED;
            if (extent.logical + extent.length <= kFirstPart) {
                firstPartSeen = true;
                EXPECT_EQ(encoded, !c.compressedBefore) << "first part at " << extent.logical;
            } else {
                restSeen = true;
                EXPECT_GE(extent.logical, kFirstPart) << "an extent across the parts";
                EXPECT_EQ(encoded, c.compressedBefore) << "rest at " << extent.logical;
            }
        }
        EXPECT_TRUE(firstPartSeen && restSeen);
        before.expectUnchanged(file);
        EXPECT_EQ(isCompressed(file), c.compressedBefore);
        EXPECT_EQ(compressionProperty(file), propertyBefore);
        EXPECT_TRUE(room.Take(1, 1)) << "room left taken";

        NtfsSetFileCompression(programPath, c.state);
        EXPECT_EQ(isCompressed(file), !c.compressedBefore);
        const ExtentsNow after = extentsNow(file);
        EXPECT_EQ(after.anyEncoded, !c.compressedBefore);
        EXPECT_EQ(after.allEncoded, !c.compressedBefore);
        EXPECT_EQ(test::Sha256Uncached(file), *before.sha256);
    }
}

TEST_F(BtrfsCompression, KeepsTheBytesOfEmptyAndIncompressibleFiles) {
    std::mt19937_64 random(5);
    std::string noise(1'500'000, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    const fs::path files[] = {plainFile("empty", ""), plainFile("noise", noise),
                              plainFile("tiny", "a few bytes")};
    for (const fs::path& file : files) {
        SCOPED_TRACE(file);
        const std::string sha256 = test::Sha256Uncached(file);
        const std::string name = "C:\\" + file.filename().string();
        for (const CompressionState state :
             {CompressionState::Default, CompressionState::Default, CompressionState::None,
              CompressionState::None, CompressionState::Lznt1}) {
            NtfsSetFileCompression(name, state);
            EXPECT_EQ(isCompressed(file), state != CompressionState::None);
            EXPECT_EQ(test::Sha256Uncached(file), sha256);
            EXPECT_TRUE(sameTime(test::ModificationTime(file), kOldTime));
        }
    }
}

timespec changeTime(const fs::path& file) {
    struct statx status {};
    EXPECT_EQ(statx(AT_FDCWD, file.c_str(), 0, STATX_CTIME, &status), 0) << file;
    return {status.stx_ctime.tv_sec, status.stx_ctime.tv_nsec};
}

// A file marked already, its data not compressed yet, gets its data
// compressed and the mount's algorithm as its property; the property is
// written only where it names another (a write moves the change time).
TEST_F(BtrfsCompression, MarkedFileGetsItsDataCompressedAndThePropertyOnlyWhereItDiffers) {
    const struct {
        const char* name;
        const char* propertyBefore;
        bool written;
    } cases[] = {
        {"other-algorithm", "zlib", true},
        {"same-algorithm", "zstd", false},
    };
    for (const auto& marked : cases) {
        SCOPED_TRACE(marked.name);
        const fs::path file = plainFile(marked.name, test::CompressibleText(kSeveralMegabytes));
        ASSERT_EQ(setxattr(file.c_str(), "btrfs.compression", marked.propertyBefore,
                           std::char_traits<char>::length(marked.propertyBefore), 0),
                  0);
        ASSERT_TRUE(isCompressed(file));
        ASSERT_FALSE(test::HasEncodedExtents(file));
        const std::string sha256 = test::Sha256Uncached(file);
        const timespec changedBefore = changeTime(file);

        NtfsSetFileCompression("C:\\" + std::string(marked.name), CompressionState::Default);
        EXPECT_TRUE(test::HasEncodedExtents(file));
        EXPECT_TRUE(isCompressed(file));
        EXPECT_EQ(compressionProperty(file), "zstd");
        EXPECT_EQ(test::Sha256Uncached(file), sha256);
        EXPECT_EQ(!sameTime(changeTime(file), changedBefore), marked.written);
    }
}

TEST_F(BtrfsCompression, FolderRaisesInvalidArgumentAndOpensNothing) {
    fs::create_directory(at("folder"));
    const EntrySnapshot before(at("folder"));
    const OpenWatch watch(at("folder"));
    const std::size_t descriptors = test::OpenDescriptorCount();
    for (const char* path : {"C:\\folder", "C:\\folder\\", "C:\\"}) {
        SCOPED_TRACE(path);
        SetLastSystemError(12345);
        try {
            NtfsSetFileCompression(path, CompressionState::Default);
            ADD_FAILURE() << "raised nothing";
        } catch (const EJclInvalidArgument& error) {
            EXPECT_STREQ(error.what(), "NtfsSetFileCompression: Invalid argument <FileName>");
        }
        // What the run reports for a file replaced by a folder, not an older error.
        EXPECT_EQ(LastSystemError(), static_cast<std::uint32_t>(EISDIR));
    }
    EXPECT_FALSE(watch.sawOpen());
    EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
    EXPECT_FALSE(isCompressed(at("folder")));
    before.expectUnchanged(at("folder"));
}

enum class Opened { No, Yes };

// Entries that must be refused with the system's code, the entry (and, for a
// link, its target) left exactly as it was and nothing left open.
TEST_F(BtrfsCompression, RefusesWhatItMustNotChange) {
    const std::string compressible = test::CompressibleText(1'000'000);
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        CompressionState state;
        int code;
        const char* untouched; // the entry to check, when it is not the named one
        Opened opened = Opened::No;
    } cases[] = {
        {"readonly",
         [&](const fs::path& p) {
             plainFile(p.filename().c_str(), compressible);
             fs::permissions(p, fs::perms(0444));
         },
         CompressionState::Default, EACCES, nullptr},
        {"readonly2",
         [&](const fs::path& p) {
             plainFile(p.filename().c_str(), compressible);
             fs::permissions(p, fs::perms(0555));
         },
         CompressionState::None, EACCES, nullptr},
        {"link", [](const fs::path& p) { fs::create_symlink("target", p); },
         CompressionState::Default, ELOOP, "target"},
        {"folderlink", [](const fs::path& p) { fs::create_directory_symlink("targetfolder", p); },
         CompressionState::Default, ELOOP, "targetfolder"},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); },
         CompressionState::Default, EOPNOTSUPP, nullptr},
        {"device",
         [](const fs::path& p) { ASSERT_EQ(mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
         CompressionState::None, EOPNOTSUPP, nullptr},
        {"nocow",
         [&](const fs::path& p) {
             test::WriteFile(p, "");
             setInodeFlags(p, FS_NOCOW_FL);
             test::AppendToFile(p, compressible);
         },
         CompressionState::Default, EINVAL, nullptr, Opened::Yes},
    };
    plainFile("target", compressible);
    fs::create_directory(at("targetfolder"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path entry = at(c.name);
        c.make(entry);
        const fs::path checked = c.untouched ? at(c.untouched) : entry;
        const bool regular = fs::is_regular_file(fs::symlink_status(checked));
        const std::optional<EntrySnapshot> before =
            regular ? std::optional<EntrySnapshot>(checked) : std::nullopt;
        const bool wasCompressed = isCompressed(checked);
        const std::size_t descriptors = descriptorsBeforeCalls();
        {
            const OpenWatch watch(checked);
            expectOsError("C:\\" + std::string(c.name), c.state, c.code);
            EXPECT_EQ(watch.sawOpen(), c.opened == Opened::Yes);
        }
        EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
        EXPECT_EQ(isCompressed(checked), wasCompressed);
        if (before) {
            before->expectUnchanged(checked);
            EXPECT_FALSE(test::HasEncodedExtents(checked));
        }
    }
}

// The space free for new data, once what is pending is on the disk.
std::uint64_t freeBytes(const fs::path& folder) {
    sync();
    struct statvfs status {};
    EXPECT_EQ(statvfs(folder.c_str(), &status), 0);
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

// Decompressing needs room for the plain data; where there is none the call
// refuses before anything is written: the file keeps its bytes, its
// compressed state and its flags, and the disk is no fuller.
TEST(FullBtrfs, DecompressionWithoutRoomLeavesTheFileAndTheDiskAsTheyWere) {
    std::string whyNot;
    const auto mount = BtrfsMount::Create("compress=zstd", 130'000'000, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(mount, whyNot);
    SetDriveRoot(mount->path().string());
    const fs::path file = mount->path() / "data.txt";
    test::WriteFile(file, test::CompressibleText(kSeveralMegabytes));
    NtfsSetFileCompression("C:\\data.txt", CompressionState::Default);
    test::SetModificationTime(file, kOldTime);

    std::mt19937_64 random(9);
    std::string noise(1 << 20, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    const int fill = open((mount->path() / "fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    while (write(fill, noise.data(), noise.size()) > 0) {
    }
    fsync(fill);
    close(fill);

    const EntrySnapshot before(file);
    const std::uint64_t freeBefore = freeBytes(mount->path());
    expectOsError("C:\\data.txt", CompressionState::None, kErrorNoRoomToDecompress);
    before.expectUnchanged(file);
    EXPECT_GE(freeBytes(mount->path()), freeBefore);
    EXPECT_TRUE(isCompressed(file));
    EXPECT_TRUE(test::HasEncodedExtents(file));
    SetDriveRoot("/");
}

// The call returns when the file system has finished: right after it, with
// no sync in between, every extent has its new form and none is still waiting
// to be written. Data still dirty when the call comes is rewritten as well;
// on a compress-force mount, data written outside the rewrite would be
// compressed whatever the file's flags say.
TEST(CompressionWait, ReturnsWithTheNewExtentsInPlace) {
    std::string whyNot;
    const auto mount = BtrfsMount::Create("compress-force=zstd", &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(mount, whyNot);
    SetDriveRoot(mount->path().string());
    const fs::path file = mount->path() / "data.txt";
    test::WriteFile(file, test::CompressibleText(kSeveralRewriteWindows));

    NtfsSetFileCompression("C:\\data.txt", CompressionState::None);
    ExtentsNow now = extentsNow(file);
    EXPECT_FALSE(now.anyEncoded);
    EXPECT_FALSE(now.anyPending);
    EXPECT_GE(now.mappedBytes, kSeveralRewriteWindows);

    NtfsSetFileCompression("C:\\data.txt", CompressionState::Default);
    now = extentsNow(file);
    EXPECT_TRUE(now.allEncoded);
    EXPECT_FALSE(now.anyPending);
    EXPECT_GE(now.mappedBytes, kSeveralRewriteWindows);
    SetDriveRoot("/");
}

TEST_F(BtrfsCompression, MissingFilesRaiseFileNotFound) {
    for (const char* path :
         {"C:\\missing", "C:\\missing\\deeper", "D:\\data.txt", "", "\\\\server\\share\\file"}) {
        SCOPED_TRACE(path);
        expectOsError(path, CompressionState::Default, ENOENT);
    }
}

// On a compress= mount btrfs compresses what is written; such a file lacks
// only the mark, and gets it without its data being written again.
TEST(CompressedByTheMount, GetsTheFlagWithItsExtentsUntouched) {
    std::string whyNot;
    const auto mount = BtrfsMount::Create("compress=zstd", &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(mount, whyNot);
    SetDriveRoot(mount->path().string());
    const fs::path file = mount->path() / "mount-compressed.txt";
    test::WriteFile(file, test::CompressibleText(kSeveralMegabytes));
    const std::vector<test::Extent> before = test::ExtentsOf(file);
    ASSERT_TRUE(test::HasEncodedExtents(file));
    ASSERT_FALSE(isCompressed(file));

    NtfsSetFileCompression("C:\\mount-compressed.txt", CompressionState::Default);

    EXPECT_TRUE(isCompressed(file));
    EXPECT_EQ(test::ExtentsOf(file), before);
    SetDriveRoot("/");
}

struct OtherFileSystem {
    const char* type;
    const char* options;
};

std::ostream& operator<<(std::ostream& out, const OtherFileSystem& fileSystem) {
    return out << fileSystem.type;
}

class OtherFileSystems : public ::testing::TestWithParam<OtherFileSystem> {};

TEST_P(OtherFileSystems, AreNotSupportedAndLeaveTheFileAlone) {
    std::string whyNot;
    const auto mount =
        LoopMount::Create(GetParam().type, GetParam().options, test::kDefaultImageBytes, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(mount, whyNot);
    SetDriveRoot(mount->path().string());
    const fs::path file = mount->path() / "data.txt";
    test::WriteFile(file, test::CompressibleText(1'000'000));
    test::SetModificationTime(file, kOldTime);
    const EntrySnapshot before(file);
    const std::size_t descriptors = descriptorsBeforeCalls();

    for (const CompressionState state : {CompressionState::Default, CompressionState::None})
        expectOsError("C:\\data.txt", state, EOPNOTSUPP);
    EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
    before.expectUnchanged(file);
    EXPECT_FALSE(isCompressed(file));
    SetDriveRoot("/");
}

INSTANTIATE_TEST_SUITE_P(Ext4AndTmpfs, OtherFileSystems,
                         ::testing::Values(OtherFileSystem{"ext4", ""},
                                           OtherFileSystem{"tmpfs", ""}),
                         [](const auto& testCase) { return std::string(testCase.param.type); });

struct AlgorithmCase {
    const char* name;
    const char* mountOptions;
    CompressionState state;
    int extentType; // 1 zlib, 2 lzo, 3 zstd
};

std::ostream& operator<<(std::ostream& out, const AlgorithmCase& algorithmCase) {
    return out << algorithmCase.name;
}

class CompressionAlgorithm : public ::testing::TestWithParam<AlgorithmCase> {};

// The default format is the mount's compress= algorithm, else zstd; LZNT1 is zlib.
TEST_P(CompressionAlgorithm, FollowsTheMountOrTheState) {
    std::string whyNot;
    const auto mount = BtrfsMount::Create(GetParam().mountOptions, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(mount, whyNot);
    SetDriveRoot(mount->path().string());
    const fs::path file = mount->path() / "data.txt";
    test::WriteFile(file, test::CompressibleText(1'000'000));

    NtfsSetFileCompression("C:\\data.txt", GetParam().state);
    EXPECT_EQ(test::ExtentCompressionTypes(file), std::set<int>{GetParam().extentType});
    // Data written to the file later is compressed the same way.
    test::AppendToFile(file, test::CompressibleText(1'000'000));
    EXPECT_EQ(test::ExtentCompressionTypes(file), std::set<int>{GetParam().extentType});
    SetDriveRoot("/");
}

INSTANTIATE_TEST_SUITE_P(
    MountOptions, CompressionAlgorithm,
    ::testing::Values(AlgorithmCase{"NoOptionGivesZstd", "", CompressionState::Default, 3},
                      AlgorithmCase{"Lzo", "compress=lzo", CompressionState::Default, 2},
                      AlgorithmCase{"ForcedZlib", "compress-force=zlib:3",
                                    CompressionState::Default, 1},
                      AlgorithmCase{"Lznt1IsZlib", "compress=zstd", CompressionState::Lznt1, 1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
