#pragma once

#include "platform/SystemStatus.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

// The program's arguments, after its name, in UTF-8 (Windows gives them in
// UTF-16, whatever main's argv holds).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A path as a user types it on this system, in program syntax: on Linux a
// native path ("/srv/data/*.log", or relative to the current folder) or one
// in Windows syntax ("C:\srv\data"); on Windows a full or relative path.
// Empty when it names nothing here.
std::optional<std::string> ProgramPathOf(std::string_view typed);

// A program-syntax path as this system's users read it.
std::string NativePathOf(std::string_view programPath);

// The folder of the command-line program's log when none is named, and of
// the installed window program's, in program syntax with its trailing
// separator, made for its owner alone when missing, and refused
// (kErrorStateFolderRefused) when anyone else may write to it: on Linux
// /var/log/tavelin for root and the user's state folder ($XDG_STATE_HOME/
// tavelin, else ~/.local/state/tavelin) for others; on Windows
// %ProgramData%\Tavelin for an elevated run and %LOCALAPPDATA%\Tavelin for
// others.
SystemResult<std::string> DefaultLogFolder();

} // namespace tavelin
