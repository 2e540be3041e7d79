#pragma once

#include "platform/SystemStatus.h"

#include <cstdint>
#include <memory>

namespace tavelin {

// What files take on the disk, with compsize's three figures.
struct DiskUsage {
    // The bytes the data takes on the disk: compsize's "Disk Usage".
    std::uint64_t diskBytes = 0;
    // What the same extents hold once uncompressed: compsize's "Uncompressed".
    std::uint64_t uncompressedBytes = 0;
    // The bytes the files refer to, holes left out: compsize's "Referenced".
    std::uint64_t logicalBytes = 0;
    // True when a figure could not be read from the file's extents and was
    // taken from the blocks the system reports allocated instead: on Linux
    // for a user other than root (reading btrfs's extent records needs
    // CAP_SYS_ADMIN) and on file systems other than btrfs.
    bool approximate = false;

    DiskUsage& operator+=(const DiskUsage& other) noexcept {
        diskBytes += other.diskBytes;
        uncompressedBytes += other.uncompressedBytes;
        logicalBytes += other.logicalBytes;
        approximate = approximate || other.approximate;
        return *this;
    }
    friend bool operator==(const DiskUsage&, const DiskUsage&) = default;
};

// Adds up what a set of files takes on the disk as compsize does over the
// same set: an extent that several files share, or one file in several
// places, counts its disk and uncompressed bytes once, and its referenced
// bytes at each place. Data not yet written back has no extent, and counts
// nothing until it is.
class DiskUsageCounter {
public:
    // An open file as each system reads its usage through it (on Linux a
    // descriptor opened for reading, not O_PATH; on Windows a handle that
    // may read attributes), defined in the system's DiskUsageFile.h.
    struct File;

    DiskUsageCounter();
    ~DiskUsageCounter();
    DiskUsageCounter(DiskUsageCounter&&) noexcept;
    DiskUsageCounter& operator=(DiskUsageCounter&&) noexcept;
    DiskUsageCounter(const DiskUsageCounter&) = delete;
    DiskUsageCounter& operator=(const DiskUsageCounter&) = delete;

    // Counts the file into the total and returns its own usage, every extent
    // it holds counted once whether or not a file counted before shares it.
    // A failure counts nothing.
    SystemResult<DiskUsage> Add(const File& file);
    // The usage of every file added so far.
    const DiskUsage& Total() const noexcept { return m_total; }

private:
    struct Seen;
    std::unique_ptr<Seen> m_seen;
    DiskUsage m_total;
};

} // namespace tavelin
