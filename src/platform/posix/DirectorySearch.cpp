#include "platform/DirectorySearch.h"

#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/WildcardMatches.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/StatxAttributes.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

// The open folder and the records of its last getdents64 call.
struct DirectorySearch::State {
    int folder = -1;
    SearchDetail detail = SearchDetail::Full;
    bool matchesAll = false;
    std::string mask;
    std::unique_ptr<std::byte[]> buffer = std::make_unique_for_overwrite<std::byte[]>(kBufferBytes);
    std::size_t filled = 0;
    std::size_t next = 0;

    ~State() { close(); }

    void close() noexcept {
        if (folder >= 0)
            ::close(folder);
        folder = -1;
        filled = 0;
        next = 0;
    }
    bool deliver(FindData& entry);
    bool describe(unsigned char kind, const char* name, FindData& entry);
};

DirectorySearch::DirectorySearch() noexcept = default;
DirectorySearch::~DirectorySearch() = default;
DirectorySearch::DirectorySearch(DirectorySearch&& other) noexcept = default;

DirectorySearch& DirectorySearch::operator=(DirectorySearch&& other) noexcept = default;

bool DirectorySearch::IsOpen() const noexcept {
    return m_state && m_state->folder >= 0;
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
    if (!m_state)
        m_state = std::make_unique<State>();
    State& state = *m_state;
    state.folder =
        ::open(folder->empty() ? "." : folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state.folder < 0) {
        SetLastSystemError(static_cast<std::uint32_t>(errno));
        return false;
    }
    state.detail = detail;
    state.mask.assign(mask);
    state.matchesAll = mask == "*" || mask == "*.*";
    if (state.deliver(entry))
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
    return m_state->deliver(entry);
}

void DirectorySearch::Close() noexcept {
    if (m_state)
        m_state->close();
}

bool DirectorySearch::State::deliver(FindData& entry) {
    for (;;) {
        if (next >= filled) {
            const ssize_t read = ::getdents64(folder, buffer.get(), kBufferBytes);
            if (read <= 0) {
                SetLastSystemError(read == 0 ? kNoMoreEntries : errno);
                return false;
            }
            filled = static_cast<std::size_t>(read);
            next = 0;
        }
        // The kernel aligns every record for this structure.
        const auto* record = reinterpret_cast<const struct dirent64*>(buffer.get() + next);
        next += record->d_reclen;
        const std::string_view name(record->d_name);
        if (name.find('\\') != std::string_view::npos)
            continue;
        if (!matchesAll && !NameMatchesMask(mask, name))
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

bool DirectorySearch::State::describe(unsigned char kind, const char* name, FindData& entry) {
    const bool kindSuffices = detail == SearchDetail::KindOnly && kind != DT_UNKNOWN &&
                              (kind != DT_DIR || isDotOrDotDot(name));
    if (kindSuffices) {
        entry.FileAttributes = attributesFromKind(kind, name);
        entry.FileSize = 0;
        entry.LastWriteTime = {};
        return true;
    }
    struct statx status;
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, posix::kStatxMask, &status) !=
        0)
        return false;
    entry.FileAttributes = posix::AttributeWordFromStatx(status, name);
    entry.FileSize = static_cast<std::int64_t>(status.stx_size);
    entry.LastWriteTime = posix::FileTimeFromStatx(status);
    return true;
}

} // namespace tavelin
