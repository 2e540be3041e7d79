#pragma once

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavelin::test {

// Writes data that does not compress to the file, up to the given size or
// until its file system is full.
void WriteNoise(const std::filesystem::path& file, std::uint64_t upTo);

inline constexpr std::uint64_t kDefaultImageBytes = 300ull * 1000 * 1000;

// A small file system mounted in a temporary folder for one test or suite: a
// sparse image on a loop device, or for "tmpfs" memory alone. The destructor
// unmounts it and removes the image and the folder.
class LoopMount {
public:
    // Null, with the reason in whyNot, when the file system cannot be made or mounted.
    static std::unique_ptr<LoopMount> Create(const std::string& fsType,
                                             const std::string& mountOptions,
                                             std::uint64_t imageBytes = kDefaultImageBytes,
                                             std::string* whyNot = nullptr);
    virtual ~LoopMount();
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    // The folder where the file system is mounted.
    const std::filesystem::path& path() const { return m_mountPoint; }

    // Unmounts an image's file system, keeping the image, as a shutdown does.
    void Unmount();
    // Mounts the image again in the same folder; false with the reason when it cannot.
    bool MountAgain(std::string& whyNot);

protected:
    LoopMount() = default;
    // Makes and mounts the file system; false with the reason when it cannot.
    bool mount(const std::string& fsType, const std::string& mountOptions, std::uint64_t imageBytes,
               std::string& whyNot);

private:
    TempDir m_scratch;
    std::filesystem::path m_mountPoint;
    std::vector<std::string> m_mountCommand;
    bool m_mounted = false;
};

// A btrfs image mounted with the given options (transparent compression by default).
class BtrfsMount : public LoopMount {
public:
    // Null, with the reason in whyNot, when mounting is impossible here.
    static std::unique_ptr<BtrfsMount> Create(const std::string& mountOptions = "compress=zstd",
                                              std::string* whyNot = nullptr);
    // The same with an image of imageBytes (at least about 120 MB), for larger data sets.
    static std::unique_ptr<BtrfsMount> Create(const std::string& mountOptions,
                                              std::uint64_t imageBytes,
                                              std::string* whyNot = nullptr);

private:
    BtrfsMount() = default;
};

// True when the environment variable CI is set: tests needing a mount must then run.
bool MountsAreRequired();

} // namespace tavelin::test

// Ends the running test when mount (a pointer) is null: skipped with the reason
// whyNot, or failed when MountsAreRequired(). Use in a test body or SetUp.
#define TAVELIN_SKIP_WITHOUT_MOUNT(mount, whyNot)                                                  \
    do {                                                                                           \
        if (!(mount)) {                                                                            \
            if (::tavelin::test::MountsAreRequired())                                              \
                FAIL() << "Cannot mount a test file system, and CI requires it: " << (whyNot);     \
            GTEST_SKIP() << "Skipped: this test needs a loop-mounted file system, which cannot "   \
                            "be mounted here (needs root and loop devices): "                      \
                         << (whyNot);                                                              \
        }                                                                                          \
    } while (false)
