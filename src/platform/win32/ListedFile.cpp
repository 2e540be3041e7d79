#include "platform/ListedFile.h"

#include "platform/FileSystem.h"

#include <string>

namespace tavelin {

// Windows reaches the listed file by its path, as the program always has: its
// directory search reports no identity to check it against.
struct ListedFile::Handle {
    std::string path;
};

ListedFile::ListedFile(std::string_view path, const FileIdentity&)
    : m_handle(std::make_unique<Handle>(Handle{std::string(path)})) {}

ListedFile::~ListedFile() = default;
ListedFile::ListedFile(ListedFile&&) noexcept = default;
ListedFile& ListedFile::operator=(ListedFile&&) noexcept = default;

bool ListedFile::SetAttributes(std::uint32_t attributes) {
    return SetFileAttributeWord(m_handle->path, attributes);
}

void ListedFile::SetCompression(CompressionState state) {
    NtfsSetFileCompression(m_handle->path, state);
}

} // namespace tavelin
