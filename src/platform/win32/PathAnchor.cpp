#include "platform/PathAnchor.h"

#include "platform/win32/FolderAnchor.h"
#include "platform/win32/Utf16.h"

#include <memory>
#include <windows.h>

namespace tavelin {

namespace {

struct Anchor {
    OpenedFolder folder;
    // Its full path as the system's calls take it, ending in a backslash.
    std::wstring path;
};

// Made and ended while no other thread uses paths, and only read between.
std::unique_ptr<Anchor> g_anchor;

bool sameText(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

namespace win32 {

std::optional<std::vector<std::string>> NamesBelowAnchor(std::string_view path) {
    if (!g_anchor)
        return std::nullopt;
    std::optional<std::wstring> full = SystemPathText(path);
    if (!full)
        return std::nullopt;
    if (!full->ends_with(L'\\'))
        full->push_back(L'\\');
    const std::wstring& anchor = g_anchor->path;
    if (full->size() < anchor.size() ||
        !sameText(std::wstring_view(*full).substr(0, anchor.size()), anchor))
        return std::nullopt;
    std::vector<std::string> names;
    std::wstring_view rest = std::wstring_view(*full).substr(anchor.size());
    while (!rest.empty()) {
        const std::size_t end = rest.find(L'\\');
        names.push_back(Utf8FromUtf16(rest.substr(0, end)));
        rest.remove_prefix(end + 1);
    }
    return names;
}

const OpenedFolder& AnchorFolder() {
    return g_anchor->folder;
}

} // namespace win32

// The folder typed is resolved once, as given; below it, every folder and
// file is reached from the handle held here, name by name.
PathAnchor::PathAnchor(std::string_view folderText) {
    SystemResult<OpenedFolder> folder = OpenedFolder::Open(folderText);
    std::optional<std::wstring> path = win32::SystemPathText(folderText.empty() ? "." : folderText);
    if (!folder.Succeeded() || !path)
        return;
    if (!path->ends_with(L'\\'))
        path->push_back(L'\\');
    g_anchor = std::make_unique<Anchor>(Anchor{std::move(folder).Value(), std::move(*path)});
}

PathAnchor::~PathAnchor() {
    g_anchor.reset();
}

} // namespace tavelin
