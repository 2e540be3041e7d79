/*
 * Turns a Linux statx record into the program's file attributes, write time and identity.
 * AttributeWordFromStatx builds the attribute word from the mode bits, the entry's name and the
 * statx attribute flags. FileTimeFromStatx converts the modification time to 100-nanosecond
 * intervals counted from 1601. IdentityFromStatx pairs the device number with the inode.
 */
#include "platform/posix/StatxAttributes.h"

#include "platform/FileAttributes.h"

#include <cstdint>
#include <sys/sysmacros.h>

namespace tavelin::posix {

namespace {

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr std::int64_t kIntervalsPerSecond = 10000000;

bool isHiddenName(std::string_view name) {
    // The size test leaves a lone "." unmarked, and ".." is excluded by name, so "." and ".." are
    // never hidden.
    return name.size() > 1 && name.front() == '.' && name != "..";
}

bool hasAttribute(const struct statx& status, std::uint64_t attribute) {
    // A flag counts only when stx_attributes_mask says the file system reports it and
    // stx_attributes has it set.
    return (status.stx_attributes_mask & attribute) && (status.stx_attributes & attribute);
}

} // namespace

std::uint32_t AttributeWordFromStatx(const struct statx& status, std::string_view name) {
    const mode_t mode = status.stx_mode;
    std::uint32_t word = 0;
    // Read-only means that no write bit is set for the owner, the group or anyone else.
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
    // btrfs keeps 64-bit seconds, so a time far from today may not fit; it is
    // held at the nearest end of the range rather than wrapped around.
    const std::int64_t seconds = status.stx_mtime.tv_sec;
    const std::int64_t limit = seconds < 0 ? INT64_MIN : INT64_MAX;
    std::int64_t intervals = 0;
    // For example, seconds 0 and 500 nanoseconds give (0 + 11644473600) × 10000000 + 5 intervals.
    // An overflow at any step saturates toward the sign of seconds.
    if (__builtin_add_overflow(seconds, kSecondsFrom1601To1970, &intervals) ||
        __builtin_mul_overflow(intervals, kIntervalsPerSecond, &intervals) ||
        __builtin_add_overflow(intervals, status.stx_mtime.tv_nsec / 100, &intervals))
        intervals = limit;
    return FileTime::FromInt64(intervals);
}

FileIdentity IdentityFromStatx(const struct statx& status) {
    // makedev joins the major and minor numbers into the same dev_t that stat would report.
    return {makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino};
}

} // namespace tavelin::posix
