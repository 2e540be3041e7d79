#pragma once

#include "platform/posix/MountCompression.h"

namespace tavelin::posix {

// Both rewrite the data of a regular btrfs file opened for reading and
// writing, in place, and return once it is on the disk: 0, or the errno code
// of the failing step, after which the file's flags are as they were. Neither
// changes the file's bytes or its modification time.

// Marks the file for compression with the algorithm and compresses its data.
int CompressInPlace(int fd, BtrfsAlgorithm algorithm);

// Marks the file never to be compressed and stores its data uncompressed.
int DecompressInPlace(int fd);

} // namespace tavelin::posix
