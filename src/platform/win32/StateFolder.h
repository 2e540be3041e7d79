#pragma once

#include "platform/SystemStatus.h"
#include "platform/win32/OwnedHandle.h"

#include <string>

namespace tavelin::win32 {

// How the state folder is to be opened.
enum class StateFolderUse { CreateIfMissing, OnlyIfPresent };

// Whose state folder: a normal run's, in %LOCALAPPDATA%\Tavelin, or an
// elevated run's (an elevated token, or SYSTEM as Task Scheduler runs it),
// in %ProgramData%\Tavelin, where every user may make folders.
enum class StateFolderKind { User, Elevated };

// The kind of this process's run.
StateFolderKind RunningKind();

// The state folder, held open so that it cannot be renamed or removed
// while it is used, and its path in "\\?\" form.
struct StateFolder {
    KernelHandle handle;
    std::wstring path;
};

// Opens the state folder of that kind, making it first when asked and
// missing: an elevated run's with a protected access list that gives full
// control to SYSTEM and Administrators and to no one else. It is refused
// (kErrorStateFolderRefused) when it is a reparse point, or when its owner
// or its access list lets anyone but SYSTEM, Administrators and the running
// user write to it. (The running user is trusted in an elevated run's folder
// too: Wine shows the user as the owner of every folder, with full control.)
SystemResult<StateFolder> OpenStateFolder(StateFolderKind kind, StateFolderUse use);

// True when only SYSTEM, Administrators and the running user may change the
// folder with this descriptor, by its owner and its access list; deny
// entries are not counted on.
bool OnlyTrustedMayWrite(PSECURITY_DESCRIPTOR descriptor);

} // namespace tavelin::win32
