#include "platform/posix/DirectorySearch.h"

#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/WildcardMatches.h"
#include "platform/posix/StatxAttributes.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavelin {

namespace {

// Large enough for a few hundred names per system call; allocated once per
// search object and reused for every folder it searches.
constexpr std::size_t kBufferBytes = 32 * 1024;

// The code a search reports when a folder holds no (more) matching entry.
constexpr int kNoMoreEntries = ENOENT;

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The attribute word that the entry's kind alone gives, read from the folder
// without a status query; the read-only and compressed bits stay clear.
std::uint32_t attributesFromKind(unsigned char kind, std::string_view name) {
    struct statx status {};
    status.stx_mode = static_cast<std::uint16_t>(DTTOIF(kind) | S_IWUSR);
    return posix::AttributeWordFromStatx(status, name);
}

} // namespace

bool NameMatchesMask(std::string_view mask, std::string_view name) noexcept {
    if (mask.empty())
        return false;
    if (WildcardMatches(mask, name))
        return true;
    return mask.ends_with(".*") && WildcardMatches(mask.substr(0, mask.size() - 2), name);
}

DirectorySearch::DirectorySearch() noexcept = default;

DirectorySearch::~DirectorySearch() {
    Close();
}

DirectorySearch::DirectorySearch(DirectorySearch&& other) noexcept
    : m_folder(std::exchange(other.m_folder, -1)), m_detail(other.m_detail),
      m_matchesAll(other.m_matchesAll), m_mask(std::move(other.m_mask)),
      m_buffer(std::move(other.m_buffer)), m_filled(std::exchange(other.m_filled, 0)),
      m_next(std::exchange(other.m_next, 0)) {}

DirectorySearch& DirectorySearch::operator=(DirectorySearch&& other) noexcept {
    if (this != &other) {
        Close();
        m_folder = std::exchange(other.m_folder, -1);
        m_detail = other.m_detail;
        m_matchesAll = other.m_matchesAll;
        m_mask = std::move(other.m_mask);
        m_buffer = std::move(other.m_buffer);
        m_filled = std::exchange(other.m_filled, 0);
        m_next = std::exchange(other.m_next, 0);
    }
    return *this;
}

bool DirectorySearch::First(std::string_view pattern, SearchDetail detail, FindData& entry) {
    Close();
    const std::string folderText = PathDirPart(pattern);
    const std::string_view mask = pattern.substr(folderText.size());
    std::optional<std::string> folder = ToPosixPath(folderText);
    if (!folder || mask.empty()) {
        SetLastSystemError(kNoMoreEntries);
        return false;
    }
    m_folder = ::open(folder->empty() ? "." : folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        SetLastSystemError(static_cast<std::uint32_t>(errno));
        return false;
    }
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<std::byte[]>(kBufferBytes);
    m_detail = detail;
    m_mask.assign(mask);
    m_matchesAll = mask == "*" || mask == "*.*";
    if (deliver(entry))
        return true;
    const std::uint32_t code = LastSystemError();
    Close();
    SetLastSystemError(code);
    return false;
}

bool DirectorySearch::Next(FindData& entry) {
    if (!IsOpen()) {
        SetLastSystemError(EBADF);
        return false;
    }
    return deliver(entry);
}

void DirectorySearch::Close() noexcept {
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
    m_filled = 0;
    m_next = 0;
}

bool DirectorySearch::deliver(FindData& entry) {
    for (;;) {
        if (m_next >= m_filled) {
            const ssize_t filled = ::getdents64(m_folder, m_buffer.get(), kBufferBytes);
            if (filled <= 0) {
                SetLastSystemError(filled == 0 ? kNoMoreEntries : errno);
                return false;
            }
            m_filled = static_cast<std::size_t>(filled);
            m_next = 0;
        }
        // The kernel aligns every record for this structure.
        const auto* record = reinterpret_cast<const struct dirent64*>(m_buffer.get() + m_next);
        m_next += record->d_reclen;
        const std::string_view name(record->d_name);
        if (name.find('\\') != std::string_view::npos)
            continue;
        if (!m_matchesAll && !NameMatchesMask(m_mask, name))
            continue;
        if (!describe(record->d_type, record->d_name, entry)) {
            // An entry removed since the folder was read is simply gone.
            if (errno == ENOENT)
                continue;
            SetLastSystemError(static_cast<std::uint32_t>(errno));
            return false;
        }
        entry.FileName = name;
        return true;
    }
}

bool DirectorySearch::describe(unsigned char kind, const char* name, FindData& entry) {
    const bool kindSuffices = m_detail == SearchDetail::KindOnly && kind != DT_UNKNOWN &&
                              (kind != DT_DIR || isDotOrDotDot(name));
    if (kindSuffices) {
        entry.FileAttributes = attributesFromKind(kind, name);
        entry.FileSize = 0;
        entry.LastWriteTime = {};
        return true;
    }
    struct statx status;
    if (::statx(m_folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, posix::kStatxMask,
                &status) != 0)
        return false;
    entry.FileAttributes = posix::AttributeWordFromStatx(status, name);
    entry.FileSize = static_cast<std::int64_t>(status.stx_size);
    entry.LastWriteTime = posix::FileTimeFromStatx(status);
    return true;
}

} // namespace tavelin
