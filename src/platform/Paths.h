#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavelin {

// Up to and including the last backslash or colon; empty when there is none.
std::string PathDirPart(std::string_view path);

// Everything after the last backslash or colon; the whole text when there is none.
std::string PathNamePart(std::string_view path);

// The executable's folder in program syntax, with its trailing backslash.
// Where the folder has no name of its own in program syntax, the text is
// relative to the current folder ("C:..\..\bin\") and valid while that
// folder stays where it is.
std::string ExeDir();

// The path the system's own file interfaces take for a program-syntax path;
// empty when the text names nothing on this system.
std::optional<std::filesystem::path> SystemPath(std::string_view programPath);

} // namespace tavelin
