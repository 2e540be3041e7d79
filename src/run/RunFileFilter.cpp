/*
 * Filters listing entries. It turns away folders and system entries, and adds each accepted file's
 * size to CurrentRun's totalListedBytes whenever CurrentRun is set.
 */
#include "platform/FileAttributes.h"
#include "run/ListingFunctions.h"
#include "run/RunState.h"

namespace tavelin {

bool RunFileFilter(std::int32_t /*attrSet*/, const TSearchRec& entry) {
    if ((entry.EntryAttributes & (faDirectory | faSysFile)) != 0) {
        return false;
    }
    if (CurrentRun != nullptr) {
        CurrentRun->totalListedBytes += entry.EntrySize;
    }
    return true;
}

} // namespace tavelin
