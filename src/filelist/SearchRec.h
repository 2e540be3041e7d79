#pragma once

#include <cstdint>
#include <string>

namespace tavelin {

// One directory entry as the directory search delivers it.
// (The fields below are the ones callers read; the search adds its own.)
struct TSearchRec {
    std::int64_t EntrySize = 0;
    std::uint32_t EntryAttributes = 0;
    std::string EntryName;
    std::uint32_t ExcludeMask = 0;
};

} // namespace tavelin
