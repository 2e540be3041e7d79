#pragma once

#include <cstdint>
#include <mutex>

namespace tavelin {

// The free space that the decompressions of one run may take, shared by the
// steps that run at once on its worker threads. A decompression takes room
// for its file's data before it starts and gives it back once its data is
// written, so that steps running side by side do not each count the same
// free space as theirs. Once the disk has been found full, no decompression
// starts again in the run: the next night's run tries again.
class DecompressionRoom {
public:
    // Takes bytes out of freeBytes, the space the file system reports free
    // now, less what the decompressions under way have taken. False, taking
    // nothing, when they do not fit or the disk has been found full.
    bool Take(std::uint64_t bytes, std::uint64_t freeBytes);
    void Give(std::uint64_t bytes);

    // A change of a file failed for want of space.
    void NoteDiskFull();
    bool DiskFull() const;

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_taken = 0;
    bool m_diskFull = false;
};

// True for the codes the system fails a write with when the disk is full.
bool IsDiskFull(std::uint32_t code) noexcept;

} // namespace tavelin
