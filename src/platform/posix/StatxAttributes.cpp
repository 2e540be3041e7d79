#include "platform/posix/StatxAttributes.h"

#include "platform/FileAttributes.h"

namespace tavelin::posix {

namespace {

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr std::int64_t kIntervalsPerSecond = 10000000;

bool isHiddenName(std::string_view name) {
    return name.size() > 1 && name.front() == '.' && name != "..";
}

bool hasAttribute(const struct statx& status, std::uint64_t attribute) {
    return (status.stx_attributes_mask & attribute) && (status.stx_attributes & attribute);
}

} // namespace

std::uint32_t AttributeWordFromStatx(const struct statx& status, std::string_view name) {
    const mode_t mode = status.stx_mode;
    std::uint32_t word = 0;
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        word |= faReadOnly;
    if (isHiddenName(name))
        word |= faHidden;
    if (S_ISDIR(mode)) {
        word |= faDirectory;
        if (hasAttribute(status, STATX_ATTR_MOUNT_ROOT))
            word |= faReparsePoint;
    } else if (!S_ISREG(mode)) {
        word |= faSysFile;
        if (S_ISLNK(mode))
            word |= faReparsePoint;
    }
    if (hasAttribute(status, STATX_ATTR_COMPRESSED))
        word |= faCompressed;
    return word;
}

FileTime FileTimeFromStatx(const struct statx& status) {
    const std::int64_t intervals =
        (status.stx_mtime.tv_sec + kSecondsFrom1601To1970) * kIntervalsPerSecond +
        status.stx_mtime.tv_nsec / 100;
    return FileTime::FromInt64(intervals);
}

} // namespace tavelin::posix
