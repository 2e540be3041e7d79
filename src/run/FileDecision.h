#pragma once

#include "filelist/StringList.h"
#include "platform/DateTime.h"

#include <cstdint>

namespace tavelin {

enum class FileChange { None, Compress, Decompress };

// What the pass decides for one file, from its record alone.
struct FileDecider {
    LocalDateTime RunStart = 0;
    std::int32_t DayCount = 0;
    bool doCompress = true;
    bool doDecompress = true;

    // Older means strictly more than DayCount days between the file's last
    // write and the click on Go; the same age counts as younger.
    bool IsOlder(LocalDateTime fileTime) const;

    // Raises, with the last error set, when the file's time cannot be converted.
    FileChange Decide(const TCustomSearchRecObj& record) const;
};

} // namespace tavelin
