#pragma once

#include "platform/Compression.h"
#include "platform/CompressionEstimate.h"
#include "platform/DecompressionRoom.h"
#include "platform/DiskUsage.h"
#include "platform/FileIdentity.h"
#include "platform/OpenedFolder.h"
#include "platform/SystemStatus.h"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string_view>

namespace tavelin {

// One listed file, for the steps a run takes on it: opened once, by its path,
// checked to be the very file the listing saw, and from then on acted on
// through that handle alone, so that a path changed meanwhile cannot lead a
// step to another file. Where the system reports no identity the check is
// skipped and the path is used as given.
class ListedFile {
public:
    // Fails when the path leads to nothing, through a symbolic link, or to
    // another entry than the listed one (kErrorNotTheListedFile). Nothing is
    // changed then.
    static SystemResult<ListedFile> Open(std::string_view path, const FileIdentity& listed);
    // The same for the entry of that name in a folder held open.
    static SystemResult<ListedFile> Open(const OpenedFolder& folder, std::string_view name,
                                         const FileIdentity& listed);
    ~ListedFile();
    ListedFile(ListedFile&&) noexcept;
    ListedFile& operator=(ListedFile&&) noexcept;
    ListedFile(const ListedFile&) = delete;
    ListedFile& operator=(const ListedFile&) = delete;

    // SetFileAttributeWord for this file.
    SystemStatus SetAttributes(std::uint32_t attributes);

    // Makes a read-only file writable for a step; a file that is writable
    // already is left as it is. The permission given is recorded first where
    // a later start of the program finds it, should the run be cut short
    // before RestoreReadOnly.
    SystemStatus ClearReadOnly();
    // Takes back what ClearReadOnly gave, and only that, if the file is still
    // as ClearReadOnly left it: a mode its owner set meanwhile stands.
    SystemStatus RestoreReadOnly();

    // NtfsSetFileCompression for this file, failing with the code it raises.
    // A decompression takes its room from the run's (on Linux; Windows asks
    // NTFS alone). On Linux a stop requested ends the rewrite of a long file
    // between two of its parts, with kErrorStopped and the file's mark as it
    // was; NTFS changes a file in one call, which goes on to its end.
    SystemStatus SetCompression(CompressionState state, DecompressionRoom& room,
                                const std::stop_token& stop = {});

    // DiskUsageCounter::Add for this file, which must be a regular file
    // (EOPNOTSUPP / ERROR_INVALID_FUNCTION otherwise, nothing counted).
    SystemResult<DiskUsage> CountDiskUsage(DiskUsageCounter& counter) const;

    // What this file would take on disk once compressed as SetCompression
    // would compress it: on btrfs with its mount's algorithm and level, on
    // NTFS with LZNT1. Nothing of the file changes, its access time neither
    // where the system allows.
    SystemResult<CompressionEstimate>
    EstimateCompression(std::uint64_t maxUnits = kDefaultEstimateUnits) const;

private:
    struct Handle;
    explicit ListedFile(std::unique_ptr<Handle> handle) noexcept;
    std::unique_ptr<Handle> m_handle;
};

} // namespace tavelin
