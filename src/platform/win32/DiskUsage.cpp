#include "platform/DiskUsage.h"

#include "platform/FileIdentity.h"
#include "platform/win32/DiskUsageFile.h"

#include <set>
#include <windows.h>

namespace tavelin {

// The files counted so far: a file reached again by another name (a hard
// link) holds no further bytes on the disk.
struct DiskUsageCounter::Seen {
    std::set<FileIdentity> files;
};

DiskUsageCounter::DiskUsageCounter() : m_seen(std::make_unique<Seen>()) {}
DiskUsageCounter::~DiskUsageCounter() = default;
DiskUsageCounter::DiskUsageCounter(DiskUsageCounter&&) noexcept = default;
DiskUsageCounter& DiskUsageCounter::operator=(DiskUsageCounter&&) noexcept = default;

SystemResult<DiskUsage> DiskUsageCounter::Add(const File& file) {
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(file.handle, FileStandardInfo, &standard, sizeof standard))
        return SystemStatus::Failure(GetLastError());
    if (standard.Directory)
        return SystemStatus::Failure(ERROR_INVALID_FUNCTION);
    // What GetCompressedFileSizeW tells by name: the bytes a compressed or
    // sparse file takes on the disk. For any other file it tells the size,
    // where the disk holds whole clusters: such a file takes its allocation.
    // A file system that knows no compression (Wine's) answers
    // ERROR_INVALID_FUNCTION.
    FILE_COMPRESSION_INFO compression{};
    if (!GetFileInformationByHandleEx(file.handle, FileCompressionInfo, &compression,
                                      sizeof compression) &&
        GetLastError() != ERROR_INVALID_FUNCTION)
        return SystemStatus::Failure(GetLastError());
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file.handle, &information))
        return SystemStatus::Failure(GetLastError());

    const auto size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    const bool packed = compression.CompressionFormat != COMPRESSION_FORMAT_NONE ||
                        (information.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0;
    const LARGE_INTEGER onDisk = packed ? compression.CompressedFileSize : standard.AllocationSize;
    const DiskUsage own{static_cast<std::uint64_t>(onDisk.QuadPart), size, size, false};
    const FileIdentity identity{information.dwVolumeSerialNumber,
                                (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                                    information.nFileIndexLow};
    DiskUsage added = own;
    if (!m_seen->files.insert(identity).second)
        added.diskBytes = added.uncompressedBytes = 0;
    m_total += added;
    return own;
}

} // namespace tavelin
