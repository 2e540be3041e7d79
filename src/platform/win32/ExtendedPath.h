#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavelin::win32 {

// A full path in the form that passes the system's wide calls unchanged and
// past MAX_PATH: "\\?\C:\..." or "\\?\UNC\server\share\...". Relative parts,
// "." and ".." and forward slashes are resolved first, as the system would.
// Empty when the path cannot be made full.
std::optional<std::wstring> ExtendedPath(std::wstring_view path);

// The same for a path in program syntax; empty also when it holds a zero
// character.
std::optional<std::wstring> ExtendedPathOf(std::string_view programPath);

} // namespace tavelin::win32
