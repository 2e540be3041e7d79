#pragma once

#include "platform/DecompressionRoom.h"
#include "platform/SystemStatus.h"
#include "platform/posix/MountCompression.h"

#include <stop_token>

namespace tavelin::posix {

// Both rewrite the data of a regular btrfs file opened for reading and
// writing, in place, and return once it is on the disk. They fail with the
// code of the failing step (kErrorSharedData for a file that shares any of
// its data, which is left as it is), after which the file's flags are as they
// were. Neither changes the file's bytes or its modification time. The
// rewrite goes by the file's size; a file whose size, modification or change
// time moves meanwhile (its owner writing or truncating it) fails with
// kErrorChangedDuringStep and keeps its flags. A long file is rewritten a
// part at a time; once stop is requested the rewrite ends after the part
// under way, which is waited for, and the call returns kErrorStopped with the
// file's flags and property as they were, so that the next run finishes it.

// What to do with data that btrfs holds compressed already, all of it.
enum class CompressedData {
    // Any algorithm will do: the file is only marked (the default format).
    Keep,
    // It must be in the algorithm asked for: it is rewritten.
    Rewrite,
};

// Compresses the file's data with the algorithm and marks the file for it.
SystemStatus CompressInPlace(int fd, BtrfsAlgorithm algorithm, CompressedData compressedData,
                             const std::stop_token& stop);

// Stores the file's data uncompressed and marks the file never to be
// compressed. Fails with kErrorNoRoomToDecompress, the file untouched, when
// the room its data takes uncompressed (with a margin) is not free of what
// the run's other decompressions have taken, or the run has found the disk
// full; with ENOSPC when btrfs left any of the data compressed, after which
// what it had rewritten is compressed again (with compressedWith), as far as
// the disk lets it. Stopped, it leaves the file marked compressed, with what
// it rewrote uncompressed, and gives the room back.
SystemStatus DecompressInPlace(int fd, BtrfsAlgorithm compressedWith, DecompressionRoom& room,
                               const std::stop_token& stop);

} // namespace tavelin::posix
