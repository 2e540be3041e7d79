#pragma once

#include <cstdint>

namespace tavelin::test {

// This system's codes of the errors that tests give or expect: errno values
// on Linux, Windows' error codes on Windows. Their texts are the system's.

// A file that is not there: ENOENT, ERROR_FILE_NOT_FOUND.
extern const std::uint32_t kFileNotFoundCode;
// A file that may not be written: EACCES, ERROR_ACCESS_DENIED.
extern const std::uint32_t kAccessDeniedCode;
// What the file system cannot do, such as compressing: EOPNOTSUPP, ERROR_NOT_SUPPORTED.
extern const std::uint32_t kNotSupportedCode;
// A disk with no space left: ENOSPC, ERROR_DISK_FULL.
extern const std::uint32_t kDiskFullCode;

} // namespace tavelin::test
