/*
 * Mounts scratch file systems for tests. LoopMount builds one mount command, either tmpfs sized by
 * the byte count or a sparse image formatted with mkfs and mounted through a loop device, and runs
 * it. The command is kept so that MountAgain can repeat it after Unmount. BtrfsMount::Create takes
 * the same path with btrfs. Failures come back as text through whyNot, and Create then returns
 * null. WriteNoise fills a file with bytes that do not compress.
 */
#include "BtrfsMount.h"

#include "RunCollectingOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace tavelin::test {

namespace {

bool makeSparseImage(const std::filesystem::path& image, std::uint64_t bytes, std::string& whyNot) {
    // O_EXCL makes creation fail if the image already exists, so an old file is never reused;
    // ftruncate then sets its size without writing any blocks.
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        whyNot = "cannot create " + image.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool sized = ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    if (!sized)
        whyNot = "cannot size " + image.string() + ": " + std::strerror(errno);
    close(fd);
    return sized;
}

// A nonzero status becomes whyNot text naming the program, its status and its output.
bool run(const std::vector<std::string>& arguments, std::string& whyNot) {
    std::string output;
    const int status = RunCollectingOutput(arguments, output);
    if (status == 0)
        return true;
    whyNot = arguments[0] + " failed (status " + std::to_string(status) + "): " + output;
    return false;
}

} // namespace

std::unique_ptr<LoopMount> LoopMount::Create(const std::string& fsType,
                                             const std::string& mountOptions,
                                             std::uint64_t imageBytes, std::string* whyNot) {
    std::unique_ptr<LoopMount> result(new LoopMount);
    std::string reason;
    // The reason is copied out only on failure, and only when the caller passed a whyNot; a null
    // pointer drops it.
    if (result->mount(fsType, mountOptions, imageBytes, reason))
        return result;
    if (whyNot)
        *whyNot = reason;
    return nullptr;
}

bool LoopMount::mount(const std::string& fsType, const std::string& mountOptions,
                      std::uint64_t imageBytes, std::string& whyNot) {
    // Checked first, so a non-root run stops before the mount point or image is created.
    if (geteuid() != 0) {
        whyNot = "mounting needs root";
        return false;
    }
    m_mountPoint = m_scratch.path() / "mnt";
    std::filesystem::create_directory(m_mountPoint);

    std::vector<std::string> mountCommand{"mount", "-t", fsType};
    if (fsType == "tmpfs") {
        // tmpfs needs no image because its size option caps it; for example, imageBytes 1048576
        // gives size=1048576, and any extra options follow after a comma.
        std::string options = "size=" + std::to_string(imageBytes);
        if (!mountOptions.empty())
            options += "," + mountOptions;
        mountCommand.insert(mountCommand.end(), {"-o", options, "tmpfs"});
    } else {
        const std::filesystem::path image = m_scratch.path() / "image";
        if (!makeSparseImage(image, imageBytes, whyNot))
            return false;
        // For example, fsType btrfs runs mkfs.btrfs -q on the image, which formats it without
        // progress output.
        if (!run({"mkfs." + fsType, "-q", image.string()}, whyNot))
            return false;
        std::string options = "loop";
        if (!mountOptions.empty())
            options += "," + mountOptions;
        mountCommand.insert(mountCommand.end(), {"-o", options, image.string()});
    }
    mountCommand.push_back(m_mountPoint.string());
    // Kept so that MountAgain can mount the same file system again after Unmount.
    m_mountCommand = mountCommand;
    return MountAgain(whyNot);
}

void LoopMount::Unmount() {
    // m_mounted stays true when umount2 fails, so the destructor tries again.
    if (m_mounted && umount2(m_mountPoint.c_str(), 0) == 0)
        m_mounted = false;
}

bool LoopMount::MountAgain(std::string& whyNot) {
    if (!run(m_mountCommand, whyNot))
        return false;
    m_mounted = true;
    return true;
}

LoopMount::~LoopMount() {
    // There is nothing to undo when the mount never succeeded or Unmount has already removed it.
    if (!m_mounted)
        return;
    // A lazy unmount still frees the loop device once the last user has gone.
    if (umount2(m_mountPoint.c_str(), 0) != 0)
        umount2(m_mountPoint.c_str(), MNT_DETACH);
}

std::unique_ptr<BtrfsMount> BtrfsMount::Create(const std::string& mountOptions,
                                               std::string* whyNot) {
    return Create(mountOptions, kDefaultImageBytes, whyNot);
}

std::unique_ptr<BtrfsMount> BtrfsMount::Create(const std::string& mountOptions,
                                               std::uint64_t imageBytes, std::string* whyNot) {
    std::unique_ptr<BtrfsMount> result(new BtrfsMount);
    std::string reason;
    if (result->mount("btrfs", mountOptions, imageBytes, reason))
        return result;
    if (whyNot)
        *whyNot = reason;
    return nullptr;
}

bool MountsAreRequired() {
    // Only whether CI is set counts, not its value.
    return std::getenv("CI") != nullptr;
}

// Writes data that does not compress to the file, up to the given size or
// until the file system is full.
void WriteNoise(const std::filesystem::path& file, std::uint64_t upTo) {
    // The fixed seed 7 makes the noise the same on every run, and one MiB of it is reused for each
    // write.
    std::mt19937_64 random(7);
    std::string noise(1 << 20, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // ASSERT_GE returns from the function on failure, which gtest allows only in functions
    // returning void.
    ASSERT_GE(fd, 0) << file;
    for (std::uint64_t written = 0; written < upTo;) {
        // Each write takes at most one MiB or whatever remains below upTo; for example, upTo 2.5
        // MiB gives writes of 1, 1 and 0.5 MiB. A write of 0 or an error, such as a full file
        // system, ends the loop.
        const ssize_t count =
            write(fd, noise.data(), std::min<std::uint64_t>(noise.size(), upTo - written));
        if (count <= 0)
            break;
        written += static_cast<std::uint64_t>(count);
    }
    // Flushes the written data to the device before the file is closed.
    fsync(fd);
    close(fd);
}

} // namespace tavelin::test
