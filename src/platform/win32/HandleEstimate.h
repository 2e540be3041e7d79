#pragma once

#include "platform/CompressionEstimate.h"

#include <windows.h>

namespace tavelin::win32 {

// The LZNT1 estimate for the regular file open for reading on this handle,
// read at explicit offsets, so that the handle's position stays as it was.
SystemResult<CompressionEstimate> EstimateCompressionOf(HANDLE file, std::uint64_t maxUnits);

} // namespace tavelin::win32
