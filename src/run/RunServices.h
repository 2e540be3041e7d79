#pragma once

#include "platform/Compression.h"
#include "platform/DateTime.h"
#include "platform/DecompressionRoom.h"
#include "platform/SystemStatus.h"

#include <cstdint>
#include <stop_token>
#include <string_view>

namespace tavelin {

class ListedFile;

// What the run takes from the system and tests replace at run time: the
// clock, the change of a file's compression, and whether a volume can make it. The run reaches them
// only through Current().
class RunServices {
public:
    virtual ~RunServices() = default;

    virtual std::uint32_t TickCount() const;
    virtual LocalDateTime LocalNow() const;
    // Changes the opened file as ListedFile::SetCompression does; path is
    // the file as the list names it, for a test's double. Called on the
    // pass's worker threads, several at a time.
    virtual SystemStatus SetCompression(std::string_view path, ListedFile& file,
                                        CompressionState state, DecompressionRoom& room,
                                        const std::stop_token& stop) const;
    // Whether the folder's file system can compress files (VolumeCompresses).
    virtual bool VolumeCompresses(std::string_view folder) const;
    // How many files may be changed ahead of the pass: waiting for a worker,
    // under way, or done and waiting for the pass to log them.
    virtual unsigned FilesInFlight() const;

    // The platform's services, unless a test has put others in place.
    static const RunServices& Current() noexcept;
    // Puts services in place of the current ones (null: the platform's again).
    static void SetCurrent(const RunServices* services) noexcept;
};

} // namespace tavelin
