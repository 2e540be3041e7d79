#pragma once

#include "platform/OpenedFolder.h"
#include "platform/SystemStatus.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::win32 {

// The folder of the PathAnchor that lives, if one does, held open as it was
// resolved when the anchor was made.

// The names that lead from the anchor's folder to the folder or file a path
// text names: none for the folder itself; nothing when no anchor lives or
// the path does not lie in its folder.
std::optional<std::vector<std::string>> NamesBelowAnchor(std::string_view path);

// The anchor's folder as it holds it; only while NamesBelowAnchor finds names.
const OpenedFolder& AnchorFolder();

} // namespace tavelin::win32
