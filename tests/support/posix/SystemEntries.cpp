/*
 * Makes entries that the search reports with chosen attributes, using POSIX means: a leading dot
 * for hidden, mode 0444 for read-only, a FIFO for a system file, and a directory symlink for a
 * folder link. Last-write times arrive as 100-nanosecond intervals since 1601. They are converted
 * to seconds and nanoseconds since 1970 for utimensat.
 */
#include "support/SystemEntries.h"

#include "platform/FileAttributes.h"
#include "support/FileWriting.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace tavelin::test {

namespace {

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr std::int64_t kIntervalsPerSecond = 10000000;

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

const std::uint32_t kPlainFileBits = 0;
const std::uint32_t kFolderLinkBits = faSysFile | faReparsePoint;

std::string MakeFileWithAttributes(const std::filesystem::path& folder, std::string_view name,
                                   std::uint32_t bits) {
    // The dot is part of the returned name, because the search reports the name with it.
    const std::string fileName = ((bits & faHidden) ? "." : "") + std::string(name);
    const std::filesystem::path file = folder / fileName;
    const mode_t mode = (bits & faReadOnly) ? 0444 : 0644;
    if (bits & faSysFile) {
        if (mkfifo(file.c_str(), mode) != 0)
            throwErrno("mkfifo " + file.string());
    } else {
        WriteFile(file, "");
        if (chmod(file.c_str(), mode) != 0)
            throwErrno("chmod " + file.string());
    }
    return fileName;
}

std::string MakeHiddenFolder(const std::filesystem::path& folder, std::string_view name) {
    const std::string folderName = "." + std::string(name);
    std::filesystem::create_directory(folder / folderName);
    return folderName;
}

void SetLastWriteTime(const std::filesystem::path& entry, FileTime time) {
    const std::int64_t intervals = time.AsInt64();
    std::int64_t seconds = intervals / kIntervalsPerSecond;
    std::int64_t rest = intervals % kIntervalsPerSecond;
    // Division truncates toward zero, so a negative remainder is brought back into range. For
    // example, -5 intervals gives seconds -1 and rest 9999995.
    if (rest < 0) {
        --seconds;
        rest += kIntervalsPerSecond;
    }
    // UTIME_OMIT leaves the access time as it is. The remainder times 100 gives the nanoseconds.
    const struct timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(seconds - kSecondsFrom1601To1970), static_cast<long>(rest * 100)}};
    // AT_SYMLINK_NOFOLLOW sets a link's own time rather than its target's.
    if (utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throwErrno("utimensat " + entry.string());
}

FolderLink::FolderLink(const std::filesystem::path& link, const std::filesystem::path& target)
    : m_link(link) {
    std::filesystem::create_directory_symlink(target, link);
}

FolderLink::~FolderLink() {
    std::error_code ignored;
    std::filesystem::remove(m_link, ignored);
}

} // namespace tavelin::test
