/*
 * Binds the tests' portable error-code constants to the Windows system error values for four kinds
 * of failure.
 */
#include "support/SystemErrorCodes.h"

#include <windows.h>

namespace tavelin::test {

const std::uint32_t kFileNotFoundCode = ERROR_FILE_NOT_FOUND;
const std::uint32_t kAccessDeniedCode = ERROR_ACCESS_DENIED;
const std::uint32_t kNotSupportedCode = ERROR_NOT_SUPPORTED;
const std::uint32_t kDiskFullCode = ERROR_DISK_FULL;

} // namespace tavelin::test
