#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavelin {

// Drive C: is the POSIX folder given here ("/" unless tests root it elsewhere).
void SetDriveRoot(std::string posixFolder);

// Program syntax to a POSIX path: "C:\a\b" is <root>/a/b, "C:a" and "a" are
// relative to the current folder. Empty for another drive letter or a
// network path, which name nothing here.
std::optional<std::string> ToPosixPath(std::string_view programPath);

// A POSIX path back to program syntax, for paths below the drive's root.
std::optional<std::string> FromPosixPath(std::string_view posixPath);

} // namespace tavelin
