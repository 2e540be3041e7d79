#include "platform/ListedFile.h"

#include "platform/Compression.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <string>

namespace tavelin {

// Windows reaches the listed file by its path, as the program always has: its
// directory search reports no identity to check it against.
struct ListedFile::Handle {
    std::string path;
};

SystemResult<ListedFile> ListedFile::Open(std::string_view path, const FileIdentity&) {
    return ListedFile(std::make_unique<Handle>(Handle{std::string(path)}));
}

ListedFile::ListedFile(std::unique_ptr<Handle> handle) noexcept : m_handle(std::move(handle)) {}

ListedFile::~ListedFile() = default;
ListedFile::ListedFile(ListedFile&&) noexcept = default;
ListedFile& ListedFile::operator=(ListedFile&&) noexcept = default;

SystemStatus ListedFile::SetAttributes(std::uint32_t attributes) {
    return SetFileAttributeWord(m_handle->path, attributes);
}

SystemStatus ListedFile::SetCompression(CompressionState state) {
    try {
        NtfsSetFileCompression(m_handle->path, state);
    } catch (const EOSError& error) {
        return SystemStatus::Failure(error.ErrorCode());
    } catch (const Exception&) {
        return SystemStatus::Failure(LastSystemError());
    }
    return {};
}

} // namespace tavelin
