#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavelin {

// Up to and including the last backslash or colon; empty when there is none.
std::string PathDirPart(std::string_view path);

// Everything after the last backslash or colon; the whole text when there is none.
std::string PathNamePart(std::string_view path);

// The executable's folder in program syntax, with its trailing backslash. An
// executable outside a drive rooted elsewhere gets a drive-relative text
// ("C:..\..\bin\"), valid while the current folder stays where it is.
std::string ExeDir();

// Drive C: is the POSIX folder given here ("/" unless tests root it elsewhere).
void SetDriveRoot(std::string posixFolder);

// Program syntax to a POSIX path: "C:\a\b" is <root>/a/b, "C:a" and "a" are
// relative to the current folder. Empty for another drive letter or a
// network path, which name nothing here.
std::optional<std::string> ToPosixPath(std::string_view programPath);

// A POSIX path back to program syntax, for paths below the drive's root.
std::optional<std::string> FromPosixPath(std::string_view posixPath);

} // namespace tavelin
