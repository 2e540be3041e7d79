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
    // A file smaller than this gets no change, whatever its age.
    std::int64_t minSize = 0;

    // Older means strictly more than DayCount days between the file's last
    // write and the click on Go; the same age counts as younger.
    bool IsOlder(LocalDateTime fileTime) const;

    // The change the file's age asks for, whatever its size. Raises, with
    // the last error set, when the file's time cannot be converted.
    FileChange Decide(const TCustomSearchRecObj& record) const;
    bool IsBelowMinimum(const TCustomSearchRecObj& record) const {
        return record.ListedSize < minSize;
    }
};

} // namespace tavelin
