#pragma once

#include "platform/CompressionEstimate.h"

namespace tavelin::posix {

// The estimate for the regular file open for reading on fd, read with pread
// alone, so that the descriptor's offset stays as it was.
SystemResult<CompressionEstimate> EstimateCompressionOf(int fd, const EstimateMethod& method,
                                                        std::uint64_t maxUnits);

} // namespace tavelin::posix
