#pragma once

#include "platform/SystemStatus.h"
#include "platform/win32/OwnedHandle.h"

#include <string>
#include <string_view>
#include <windows.h>

namespace tavelin::win32 {

// What the program opens below a folder: the entry of one name in it, reached
// through the folder's handle alone (the system resolves no path text), the
// entry itself when it is a reparse point. kind adds the file system's
// FILE_DIRECTORY_FILE or FILE_NON_DIRECTORY_FILE, or neither. An empty name
// opens the folder itself anew.
SystemResult<KernelHandle> OpenBelow(HANDLE folder, std::wstring_view name, ACCESS_MASK access,
                                     ULONG kind);

// The path the system resolves the handle's entry to now, links followed,
// in the \\?\ form; empty when it cannot tell.
std::wstring FinalPath(HANDLE entry);

// Whether finalPath names an entry below the folder whose final path is
// bound: true when the bound is unknown, false when only finalPath is.
bool LiesBelow(std::wstring_view finalPath, std::wstring_view bound);

// Whether the handle opened again from another is the same file: under
// Wine an open again follows the path the first was opened by.
bool SameFile(HANDLE reopened, HANDLE original);

// The code for an entry refused because it is a reparse point, or leads out
// of the folder it was opened in: what Windows answers an open that would
// have to follow a link (ERROR_STOPPED_ON_SYMLINK, which mingw-w64's headers
// lack).
inline constexpr DWORD kErrorLinkRefused = 681;

} // namespace tavelin::win32
