#include "platform/CompressionEstimate.h"

#include "platform/EstimateSampling.h"
#include "platform/posix/DescriptorEstimate.h"
#include "platform/posix/ErrnoStatus.h"
#include "platform/posix/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <lzo/lzo1x.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace tavelin::posix {

namespace {

constexpr std::uint64_t kPieceBytes = 512 * 1024;

// btrfs stores a unit compressed only when that saves at least one sector.
std::uint64_t storedBytes(std::uint64_t unitBytes, std::uint64_t compressedBytes) {
    const std::uint64_t uncompressed = RoundUpToAllocation(unitBytes);
    const std::uint64_t compressed = RoundUpToAllocation(compressedBytes);
    return compressed < uncompressed ? compressed : uncompressed;
}

struct ZlibStreamEnd {
    void operator()(z_stream* stream) const noexcept {
        deflateEnd(stream);
        delete stream;
    }
};

struct ZstdContextFree {
    void operator()(ZSTD_CCtx* context) const noexcept { ZSTD_freeCCtx(context); }
};

// Compresses units as btrfs does, keeping its buffers from one unit to the next.
class BtrfsUnitCompressor {
public:
    explicit BtrfsUnitCompressor(const EstimateMethod& method)
        : m_method(method),
          m_output(compressBound(static_cast<uLong>(CompressionUnitBytes(method.algorithm))) +
                   ZSTD_compressBound(CompressionUnitBytes(method.algorithm)) + 64 * 1024) {
        if (method.algorithm == EstimateAlgorithm::Zstd)
            m_zstd.reset(ZSTD_createCCtx());
        if (method.algorithm == EstimateAlgorithm::Lzo)
            m_lzoWork.resize(LZO1X_1_MEM_COMPRESS);
        if (method.algorithm == EstimateAlgorithm::Zlib) {
            m_zlib.reset(new z_stream{});
            if (deflateInit(m_zlib.get(), std::clamp(method.level == 0 ? 3 : method.level, 1, 9)) !=
                Z_OK)
                m_zlib.reset();
        }
    }

    // btrfs hands its compression up to 512 KiB of a file at a time, which
    // it compresses in 128 KiB units; once a unit does not shrink, it writes
    // the rest of that piece uncompressed. (Found by comparing estimates with
    // compsize's count after btrfs filesystem defragment -c, on kernel 6.18.)
    std::uint64_t pieceDiskBytes(std::span<const std::byte> piece) {
        const std::uint64_t unitBytes = CompressionUnitBytes(m_method.algorithm);
        std::uint64_t total = 0;
        for (std::uint64_t start = 0; start < piece.size(); start += unitBytes) {
            const std::span<const std::byte> unit =
                piece.subspan(start, std::min<std::uint64_t>(unitBytes, piece.size() - start));
            const std::uint64_t stored = storedBytes(unit.size(), compressedBytes(unit));
            if (stored == RoundUpToAllocation(unit.size()))
                return total + RoundUpToAllocation(piece.size() - start);
            total += stored;
        }
        return total;
    }

    // A file of one sector at most: btrfs keeps it inline, compressed or
    // not, when its data then fits, else in a sector of its own.
    std::uint64_t smallFileDiskBytes(std::span<const std::byte> data) {
        const std::uint64_t compressed = compressedBytes(data);
        if (compressed < data.size() && compressed <= m_method.maxInlineBytes)
            return compressed;
        return uncompressedSmallFileBytes(data.size(), m_method);
    }

    static std::uint64_t uncompressedSmallFileBytes(std::uint64_t size,
                                                    const EstimateMethod& method) {
        return size <= method.maxInlineBytes ? size : RoundUpToAllocation(size);
    }

private:
    // The unit's compressed size, or its own size when it does not compress.
    std::uint64_t compressedBytes(std::span<const std::byte> unit) {
        switch (m_method.algorithm) {
        case EstimateAlgorithm::Zlib:
            return zlibBytes(unit);
        case EstimateAlgorithm::Lzo:
            return lzoBytes(unit);
        case EstimateAlgorithm::Zstd:
        case EstimateAlgorithm::Lznt1:
            break;
        }
        return zstdBytes(unit);
    }

    // btrfs feeds zlib one 4 KiB page at a time, each followed by a sync
    // flush, and finishes the stream at the end of the unit; the flushes
    // cost a few per cent over one call for the whole unit.
    std::uint64_t zlibBytes(std::span<const std::byte> unit) {
        if (!m_zlib)
            return unit.size();
        z_stream& stream = *m_zlib;
        if (deflateReset(&stream) != Z_OK)
            return unit.size();
        stream.next_out = reinterpret_cast<Bytef*>(m_output.data());
        stream.avail_out = static_cast<uInt>(m_output.size());
        constexpr std::size_t kPage = 4096;
        for (std::size_t start = 0; start < unit.size(); start += kPage) {
            const std::span<const std::byte> page =
                unit.subspan(start, std::min(kPage, unit.size() - start));
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(page.data()));
            stream.avail_in = static_cast<uInt>(page.size());
            if (deflate(&stream, Z_SYNC_FLUSH) != Z_OK || stream.avail_in != 0)
                return unit.size();
        }
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
            return unit.size();
        return stream.total_out;
    }

    std::uint64_t zstdBytes(std::span<const std::byte> unit) {
        const int level = std::clamp(m_method.level == 0 ? 3 : m_method.level, -15, 15);
        const std::size_t written = ZSTD_compressCCtx(
            m_zstd.get(), m_output.data(), m_output.size(), unit.data(), unit.size(), level);
        return ZSTD_isError(written) ? unit.size() : written;
    }

    // btrfs compresses each 4 KiB page on its own with lzo1x-1 and frames the
    // pieces: four bytes for the whole, four before each piece, and a piece's
    // four never straddling a sector, which is padded instead. This follows
    // that framing as documented, not the kernel's own code.
    std::uint64_t lzoBytes(std::span<const std::byte> unit) {
        constexpr std::uint64_t kPage = 4096;
        constexpr std::uint64_t kLength = 4;
        std::uint64_t framed = kLength;
        for (std::uint64_t start = 0; start < unit.size(); start += kPage) {
            const std::uint64_t pageBytes = std::min<std::uint64_t>(kPage, unit.size() - start);
            lzo_uint written = 0;
            lzo1x_1_compress(reinterpret_cast<const unsigned char*>(unit.data() + start), pageBytes,
                             reinterpret_cast<unsigned char*>(m_output.data()), &written,
                             m_lzoWork.data());
            if (kPage - framed % kPage < kLength)
                framed = RoundUpToAllocation(framed);
            framed += kLength + written;
            if (framed >= unit.size())
                return unit.size();
        }
        return framed;
    }

    EstimateMethod m_method;
    std::vector<std::byte> m_output;
    std::unique_ptr<ZSTD_CCtx, ZstdContextFree> m_zstd;
    std::unique_ptr<z_stream, ZlibStreamEnd> m_zlib;
    std::vector<unsigned char> m_lzoWork;
};

SystemResult<std::size_t> readAt(int fd, std::uint64_t offset, std::span<std::byte> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = pread(fd, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ErrnoStatus();
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// Reading with O_NOATIME keeps the access time as it was; the kernel allows
// it to the file's owner and to root only, and the others read without it.
SystemResult<FileDescriptor> OpenForEstimate(const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    FileDescriptor file(open(path.c_str(), kFlags | O_NOATIME));
    if (!file && errno == EPERM)
        file = FileDescriptor(open(path.c_str(), kFlags));
    if (!file)
        return ErrnoStatus();
    return file;
}

} // namespace

SystemResult<CompressionEstimate> EstimateCompressionOf(int fd, const EstimateMethod& method,
                                                        std::uint64_t maxUnits) {
    if (method.algorithm == EstimateAlgorithm::Lznt1 || lzo_init() != LZO_E_OK)
        return SystemStatus::FromErrno(EINVAL);
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return ErrnoStatus();
    if (!S_ISREG(status.st_mode))
        return SystemStatus::FromErrno(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    BtrfsUnitCompressor compressor(method);
    const auto fileBytes = static_cast<std::uint64_t>(status.st_size);
    if (fileBytes <= kAllocationBytes) {
        std::vector<std::byte> data(fileBytes);
        const SystemResult<std::size_t> read = readAt(fd, 0, data);
        if (!read.Succeeded())
            return read.Status();
        data.resize(read.Value());
        return CompressionEstimate{
            data.size(), BtrfsUnitCompressor::uncompressedSmallFileBytes(data.size(), method),
            data.empty() ? 0 : compressor.smallFileDiskBytes(data), false};
    }
    const std::uint64_t unitsPerPiece = kPieceBytes / CompressionUnitBytes(method.algorithm);
    return EstimateUnits(
        static_cast<std::uint64_t>(status.st_size), kPieceBytes,
        std::max<std::uint64_t>(1, maxUnits / unitsPerPiece),
        [fd](std::uint64_t offset, std::span<std::byte> buffer) {
            return readAt(fd, offset, buffer);
        },
        [&compressor](std::span<const std::byte> unit) { return compressor.pieceDiskBytes(unit); });
}

} // namespace tavelin::posix

namespace tavelin {

SystemResult<CompressionEstimate>
EstimateCompression(std::string_view path, const EstimateMethod& method, std::uint64_t maxUnits) {
    SystemResult<posix::FileDescriptor> file = posix::OpenForEstimate(std::string(path));
    if (!file.Succeeded())
        return file.Status();
    return posix::EstimateCompressionOf(file.Value().get(), method, maxUnits);
}

} // namespace tavelin
