#pragma once

#include <string_view>

namespace tavelin {

// Whether the file system of the folder (program syntax) can compress files
// on request: a volume whose flags say so on Windows (NTFS; not FAT, exFAT
// or ReFS), btrfs on Linux. True when the folder cannot be opened: the
// listing then reports that, as it always has.
bool VolumeCompresses(std::string_view folder);

} // namespace tavelin
