/*
 * Estimates the disk room a file would take under NTFS LZNT1 compression without changing the
 * file. The file is opened read-only, checked to be a plain file, and handed to EstimateUnits with
 * its size, the unit size, maxUnits, a reader (readAt) and a per-unit measure. The measure
 * compresses each unit with ntdll's RtlCompressBuffer and rounds the result to whole clusters,
 * reusing one work space and output buffer across units.
 */
#include "platform/CompressionEstimate.h"

#include "platform/EstimateSampling.h"
#include "platform/win32/HandleEstimate.h"
#include "platform/win32/Utf16.h"

#include <vector>
#include <windows.h>

extern "C" {
// ntdll's routines return an NTSTATUS, and any negative value is a failure.
NTSYSAPI LONG NTAPI RtlGetCompressionWorkSpaceSize(USHORT format, PULONG bufferWorkSpaceSize,
                                                   PULONG fragmentWorkSpaceSize);
NTSYSAPI LONG NTAPI RtlCompressBuffer(USHORT format, PUCHAR uncompressed, ULONG uncompressedSize,
                                      PUCHAR compressed, ULONG compressedSize, ULONG chunkSize,
                                      PULONG finalCompressedSize, PVOID workSpace);
}

namespace tavelin {

namespace {

// LZNT1 with the standard engine, the combination passed to both ntdll calls.
constexpr USHORT kLznt1 = COMPRESSION_FORMAT_LZNT1 | COMPRESSION_ENGINE_STANDARD;
constexpr ULONG kLznt1ChunkBytes = 4096;

// Compresses 64 KiB units as NTFS does: a unit takes its compressed size in
// whole clusters, or its full room when that does not save a cluster.
class Lznt1UnitCompressor {
public:
    // The output buffer holds one compression unit. The work space size comes from
    // RtlGetCompressionWorkSpaceSize.
    explicit Lznt1UnitCompressor(ULONG workSpaceBytes)
        : m_workSpace(workSpaceBytes), m_output(CompressionUnitBytes(EstimateAlgorithm::Lznt1)) {}

    std::uint64_t diskBytes(std::span<const std::byte> unit) {
        const std::uint64_t room = RoundUpToAllocation(unit.size());
        ULONG written = 0;
        // The unit is copied because RtlCompressBuffer takes a non-const input pointer.
        std::vector<std::byte> input(unit.begin(), unit.end());
        const LONG status = RtlCompressBuffer(
            kLznt1, reinterpret_cast<PUCHAR>(input.data()), static_cast<ULONG>(input.size()),
            reinterpret_cast<PUCHAR>(m_output.data()), static_cast<ULONG>(m_output.size()),
            kLznt1ChunkBytes, &written, m_workSpace.data());
        // A buffer too small, or any failure, means the unit stays as it is.
        if (status < 0)
            return room;
        const std::uint64_t compressed = RoundUpToAllocation(written);
        // The compressed size counts only when it saves at least one cluster. For example, with
        // 4096-byte clusters and 65536 bytes of room, 61441 bytes written rounds to 65536 and the
        // unit keeps its full room, while 60000 rounds to 61440.
        return compressed + kAllocationBytes <= room ? compressed : room;
    }

private:
    std::vector<std::byte> m_workSpace;
    std::vector<std::byte> m_output;
};

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) noexcept : m_handle(handle) {}
    // An invalid handle, as from a failed CreateFileW, is not closed.
    ~FileHandle() {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const noexcept { return m_handle; }

private:
    HANDLE m_handle;
};

// Fills buffer from offset and returns the bytes read. The count falls short only at end of file
// or on a zero-byte read.
SystemResult<std::size_t> readAt(HANDLE file, std::uint64_t offset, std::span<std::byte> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        // Each read gets a fresh OVERLAPPED, with its 64-bit position split into Offset and
        // OffsetHigh.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD got = 0;
        if (!ReadFile(file, buffer.data() + done, static_cast<DWORD>(buffer.size() - done), &got,
                      &at)) {
            // ERROR_HANDLE_EOF ends the read as a short count rather than a failure.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return SystemStatus::Failure(GetLastError());
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

namespace win32 {

// Fails with ERROR_NOT_SUPPORTED when the work space size cannot be had, and refuses folders and
// reparse points with ERROR_INVALID_PARAMETER.
SystemResult<CompressionEstimate> EstimateCompressionOf(HANDLE file, std::uint64_t maxUnits) {
    ULONG workSpaceBytes = 0;
    ULONG fragmentBytes = 0;
    if (RtlGetCompressionWorkSpaceSize(kLznt1, &workSpaceBytes, &fragmentBytes) < 0)
        return SystemStatus::Failure(ERROR_NOT_SUPPORTED);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag))
        return SystemStatus::Failure(GetLastError());
    if (tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return SystemStatus::Failure(ERROR_INVALID_PARAMETER);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return SystemStatus::Failure(GetLastError());
    // The compressor is captured by reference and lives until EstimateUnits returns.
    Lznt1UnitCompressor compressor(workSpaceBytes);
    return EstimateUnits(
        static_cast<std::uint64_t>(size.QuadPart), CompressionUnitBytes(EstimateAlgorithm::Lznt1),
        maxUnits,
        [file](std::uint64_t offset, std::span<std::byte> buffer) {
            return readAt(file, offset, buffer);
        },
        [&compressor](std::span<const std::byte> unit) { return compressor.diskBytes(unit); });
}

} // namespace win32

SystemResult<CompressionEstimate>
EstimateCompression(std::string_view path, const EstimateMethod& method, std::uint64_t maxUnits) {
    // Only LZNT1 can be estimated here, and any other algorithm is an invalid parameter.
    if (method.algorithm != EstimateAlgorithm::Lznt1)
        return SystemStatus::Failure(ERROR_INVALID_PARAMETER);
    // Read-only and shared with every other user of the file; a reparse
    // point is opened as itself and refused.
    const FileHandle file(
        CreateFileW(win32::Utf16FromUtf8(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return SystemStatus::Failure(GetLastError());
    return win32::EstimateCompressionOf(file.get(), maxUnits);
}

} // namespace tavelin
