/*
 * Decides a file's change from its listed last write time and compressed mark alone: an older
 * uncompressed file is compressed, a younger compressed one decompressed, each only when its
 * choice is on; anything else gets none.
 */
#include "run/FileDecision.h"

#include "platform/FileAttributes.h"

namespace tavelin {

bool FileDecider::IsOlder(LocalDateTime fileTime) const {
    return static_cast<long double>(RunStart) - static_cast<long double>(fileTime) >
           static_cast<long double>(DayCount);
}

FileChange FileDecider::Decide(const TCustomSearchRecObj& record) const {
    const bool older = IsOlder(LocalDateTimeFromFileTime(record.ListedLastWrite));
    const bool isCompressed = (record.ListedAttributes & faCompressed) != 0;
    if (older && doCompress && !isCompressed)
        return FileChange::Compress;
    if (!older && doDecompress && isCompressed)
        return FileChange::Decompress;
    return FileChange::None;
}

} // namespace tavelin
