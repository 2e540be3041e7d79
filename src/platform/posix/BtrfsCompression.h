#pragma once

#include "platform/SystemStatus.h"
#include "platform/posix/MountCompression.h"

namespace tavelin::posix {

// Both rewrite the data of a regular btrfs file opened for reading and
// writing, in place, and return once it is on the disk. They fail with the
// code of the failing step (kErrorSharedData for a file that shares any of
// its data, which is left as it is), after which the file's flags are as they
// were. Neither changes the file's bytes or its modification time.

// What to do with data that btrfs holds compressed already, all of it.
enum class CompressedData {
    // Any algorithm will do: the file is only marked (the default format).
    Keep,
    // It must be in the algorithm asked for: it is rewritten.
    Rewrite,
};

// Compresses the file's data with the algorithm and marks the file for it.
SystemStatus CompressInPlace(int fd, BtrfsAlgorithm algorithm, CompressedData compressedData);

// Stores the file's data uncompressed and marks the file never to be
// compressed; ENOSPC when btrfs left any of the data compressed.
SystemStatus DecompressInPlace(int fd);

} // namespace tavelin::posix
