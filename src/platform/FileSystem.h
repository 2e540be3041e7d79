#pragma once

#include "platform/SystemStatus.h"

#include <cstdint>
#include <string_view>

namespace tavelin {

// The attribute word of the entry itself (a symbolic link is not followed).
SystemResult<std::uint32_t> FileAttributeWord(std::string_view path);

// True only if the path's attributes can be read and carry the directory bit.
bool IsExistingDirectory(std::string_view path);

// True only if the path's attributes can be read and lack the directory bit.
bool IsExistingFile(std::string_view path);

// Sets the attribute word of the entry itself (a symbolic link is not
// followed) as far as the system keeps it: Windows keeps the word as given,
// Linux only its read-only bit.
SystemStatus SetFileAttributeWord(std::string_view path, std::uint32_t attributes);

} // namespace tavelin
