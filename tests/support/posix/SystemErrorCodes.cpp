/*
 * Gives each error code this system's errno value, stored as the unsigned word the tests compare.
 */
#include "support/SystemErrorCodes.h"

#include <cerrno>

namespace tavelin::test {

const std::uint32_t kFileNotFoundCode = ENOENT;
const std::uint32_t kAccessDeniedCode = EACCES;
const std::uint32_t kNotSupportedCode = EOPNOTSUPP;
const std::uint32_t kDiskFullCode = ENOSPC;

} // namespace tavelin::test
