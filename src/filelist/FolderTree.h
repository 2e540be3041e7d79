#pragma once

#include "platform/OpenedFolder.h"
#include "platform/SystemStatus.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

// The folders a listing found, each kept as its name and its parent's
// number, so that what a folder costs does not depend on how deep it lies.
// Its path text is built only when asked for, and it is opened through its
// parent, a few folders being held open for that. Folders are numbered in
// the order added, from 0, and never change. Add, and every call while
// folders are being added, on one thread; Open on any.
class FolderTree {
public:
    static constexpr std::uint32_t kNoFolder = std::numeric_limits<std::uint32_t>::max();

    FolderTree();
    ~FolderTree();
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    // A folder named by the user's text (PathDirPart form), kept as typed.
    std::uint32_t AddTop(std::string_view folderText);
    // A subfolder by its name.
    std::uint32_t Add(std::uint32_t parent, std::string_view name);
    std::size_t Count() const noexcept;

    // The folder's path text in program syntax: its top folder's text, then
    // each name below it followed by a backslash.
    void AppendPath(std::uint32_t folder, std::string& text) const;
    // The folder as its parent names it now, opened from the nearest folder
    // held open above it, each folder on the way reached from its parent by
    // name; then held open itself, for the folders and files below it.
    SystemResult<std::shared_ptr<const OpenedFolder>> Open(std::uint32_t folder) const;
    // Closes the folders held open; those opened and in use stay open.
    void LetGoHeld() const noexcept;

    // A folder the listing could not open or search to its end, and why.
    struct Unsearched {
        std::uint32_t folder;
        std::uint32_t code;
    };
    void NoteUnsearched(std::uint32_t folder, std::uint32_t code);
    // Each such folder once, with the first reason noted, in folder order.
    std::vector<Unsearched> UnsearchedFolders() const;

private:
    struct Storage;
    std::unique_ptr<Storage> m_storage;
};

// Appends a name to a path text; a backslash in it, which on Linux a name
// may hold, is written <U+005C> so that the path stays unambiguous.
void AppendName(std::string& text, std::string_view name);

} // namespace tavelin
