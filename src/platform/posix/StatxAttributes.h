#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileTime.h"

#include <cstdint>
#include <string_view>
#include <sys/stat.h>

namespace tavelin::posix {

// The statx fields every caller of these functions must request.
inline constexpr unsigned kStatxMask =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_INO;

// The entry's attribute word, as the directory search and the attribute
// query report it; name is the entry's own name, without any folder.
std::uint32_t AttributeWordFromStatx(const struct statx& status, std::string_view name);

FileTime FileTimeFromStatx(const struct statx& status);

FileIdentity IdentityFromStatx(const struct statx& status);

} // namespace tavelin::posix
