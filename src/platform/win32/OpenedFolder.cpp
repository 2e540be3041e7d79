#include "platform/win32/OpenedFolderHandle.h"

namespace tavelin {

// Windows reaches every entry by its path, as the program always has; a name
// there cannot hold a backslash, so joined names are unambiguous.
SystemResult<OpenedFolder> OpenedFolder::Open(std::string_view folderText) {
    return OpenedFolder(std::make_unique<Handle>(Handle{std::string(folderText)}));
}

SystemResult<OpenedFolder> OpenedFolder::OpenChild(std::string_view name) const {
    std::string text = m_handle->text;
    text.append(name).push_back('\\');
    return OpenedFolder(std::make_unique<Handle>(Handle{std::move(text)}));
}

OpenedFolder::OpenedFolder(std::unique_ptr<Handle> handle) noexcept : m_handle(std::move(handle)) {}
OpenedFolder::~OpenedFolder() = default;
OpenedFolder::OpenedFolder(OpenedFolder&&) noexcept = default;
OpenedFolder& OpenedFolder::operator=(OpenedFolder&&) noexcept = default;

} // namespace tavelin
