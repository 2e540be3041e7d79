/*
 * Each member locks the one mutex, so worker threads can take and give room at once.
 */
#include "platform/DecompressionRoom.h"

namespace tavelin {

bool DecompressionRoom::Take(std::uint64_t bytes, std::uint64_t freeBytes) {
    const std::lock_guard lock(m_mutex);
    // free 100 with 150 taken fails here, never wrapping below zero.
    if (m_diskFull || freeBytes < m_taken || freeBytes - m_taken < bytes)
        return false;
    m_taken += bytes;
    return true;
}

void DecompressionRoom::Give(std::uint64_t bytes) {
    const std::lock_guard lock(m_mutex);
    m_taken -= bytes;
}

void DecompressionRoom::NoteDiskFull() {
    const std::lock_guard lock(m_mutex);
    m_diskFull = true;
}

bool DecompressionRoom::DiskFull() const {
    const std::lock_guard lock(m_mutex);
    return m_diskFull;
}

} // namespace tavelin
