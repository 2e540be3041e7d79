#pragma once

#include "platform/SystemStatus.h"

#include <memory>
#include <string_view>

namespace tavelin {

// A folder held open for the searches and steps below it, each subfolder
// reached from its parent by name: on Linux through the parent's descriptor,
// following no symbolic link and never out of the PathAnchor's folder, so no
// path text is ever resolved whole and a tree may be as deep as it likes; on
// Windows through the parent's handle, opening no reparse point and nothing
// that resolves out of the folder first opened by its text.
class OpenedFolder {
public:
    // The folder a folder text names (PathDirPart of a pattern: empty is the
    // current folder), resolved as the PathAnchor resolves paths.
    static SystemResult<OpenedFolder> Open(std::string_view folderText);
    // The subfolder of that name, reached through this folder.
    SystemResult<OpenedFolder> OpenChild(std::string_view name) const;

    ~OpenedFolder();
    OpenedFolder(OpenedFolder&&) noexcept;
    OpenedFolder& operator=(OpenedFolder&&) noexcept;
    OpenedFolder(const OpenedFolder&) = delete;
    OpenedFolder& operator=(const OpenedFolder&) = delete;

    // What each system keeps of the folder, for its searches and opens.
    struct Handle;
    const Handle& Held() const noexcept { return *m_handle; }

private:
    explicit OpenedFolder(std::unique_ptr<Handle> handle) noexcept;
    std::unique_ptr<Handle> m_handle;
};

} // namespace tavelin
