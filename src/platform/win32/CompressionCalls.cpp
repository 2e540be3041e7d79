#include "platform/win32/CompressionCalls.h"

namespace tavelin::win32 {

// Fills the table, in field order, with the system's own functions.
CompressionCalls SystemCompressionCalls() noexcept {
    return {ReOpenFile, SameFile, DeviceIoControl, CloseHandle, GetLastError};
}

CompressionCalls g_compressionCalls = SystemCompressionCalls();

} // namespace tavelin::win32
