#include "platform/posix/MountCompression.h"

#include "platform/posix/FileDescriptor.h"

#include <charconv>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <unordered_map>

namespace tavelin::posix {

namespace {

// The list up to the next separator, removed from it with the separator.
std::string_view takeItem(std::string_view& list, char separator) {
    const std::size_t end = list.find(separator);
    const std::string_view item = list.substr(0, end);
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    return item;
}

// What follows the separator " - " of a mountinfo line: the file system type,
// the source and the mount's own options.
struct SuperFields {
    std::string_view type;
    std::string_view options;
};

SuperFields superFields(std::string_view line) {
    const std::size_t separator = line.find(" - ");
    if (separator == std::string_view::npos)
        return {};
    std::string_view rest = line.substr(separator + 3);
    SuperFields fields;
    fields.type = takeItem(rest, ' ');
    takeItem(rest, ' ');
    fields.options = rest;
    return fields;
}

// The value of the first compress= or compress-force= option: "zstd:3".
std::optional<std::string_view> compressOption(std::string_view options) {
    while (!options.empty()) {
        std::string_view option = takeItem(options, ',');
        if (option.starts_with("compress="))
            return option.substr(9);
        if (option.starts_with("compress-force="))
            return option.substr(15);
    }
    return std::nullopt;
}

} // namespace

BtrfsAlgorithm AlgorithmFromMountOptions(std::string_view options) {
    std::string_view option = compressOption(options).value_or("");
    const std::string_view algorithm = takeItem(option, ':');
    if (algorithm == "zlib")
        return BtrfsAlgorithm::Zlib;
    if (algorithm == "lzo")
        return BtrfsAlgorithm::Lzo;
    return BtrfsAlgorithm::Zstd;
}

int LevelFromMountOptions(std::string_view options) {
    std::string_view option = compressOption(options).value_or("");
    takeItem(option, ':');
    int level = 0;
    const auto [end, error] = std::from_chars(option.data(), option.data() + option.size(), level);
    return error == std::errc() && end == option.data() + option.size() ? level : 0;
}

std::uint64_t MaxInlineFromMountOptions(std::string_view options) {
    constexpr std::uint64_t kDefault = 2048;
    while (!options.empty()) {
        std::string_view option = takeItem(options, ',');
        if (!option.starts_with("max_inline="))
            continue;
        option.remove_prefix(11);
        std::uint64_t bytes = 0;
        const auto [end, error] =
            std::from_chars(option.data(), option.data() + option.size(), bytes);
        if (error != std::errc())
            return kDefault;
        const std::string_view unit = option.substr(static_cast<std::size_t>(end - option.data()));
        if (unit == "k" || unit == "K")
            return bytes << 10;
        return unit.empty() ? bytes : kDefault;
    }
    return kDefault;
}

namespace {

std::optional<MountCompression> readMountCompression(std::uint64_t mountId) {
    std::ifstream mountInfo("/proc/self/mountinfo");
    const std::string wantedId = std::to_string(mountId);
    std::string line;
    while (std::getline(mountInfo, line)) {
        std::string_view fields = line;
        if (takeItem(fields, ' ') != wantedId)
            continue;
        const SuperFields super = superFields(line);
        return MountCompression{super.type == "btrfs", AlgorithmFromMountOptions(super.options),
                                LevelFromMountOptions(super.options),
                                MaxInlineFromMountOptions(super.options)};
    }
    return std::nullopt;
}

// Reading the mount table for every file costs a few per cent of a run over
// small files, and more with many mounts, so what it says is kept until it
// changes: the kernel flags an open mount table with a priority event after
// every mount, unmount and remount.
class MountTable {
public:
    std::optional<MountCompression> compressionOf(std::uint64_t mountId) {
        // The poll is outside the lock, which the workers changing files
        // would otherwise queue on for every file.
        const bool changed = tableChanged();
        const std::lock_guard lock(m_mutex);
        if (changed)
            m_mounts.clear();
        const auto known = m_mounts.find(mountId);
        if (known != m_mounts.end())
            return known->second;
        return m_mounts.emplace(mountId, readMountCompression(mountId)).first->second;
    }

private:
    // True also when the table cannot be watched, so it is then read every time.
    bool tableChanged() const {
        if (!m_table)
            return true;
        pollfd watch{m_table.get(), POLLPRI, 0};
        return poll(&watch, 1, 0) != 0;
    }

    std::mutex m_mutex;
    FileDescriptor m_table{open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)};
    std::unordered_map<std::uint64_t, std::optional<MountCompression>> m_mounts;
};

} // namespace

std::optional<MountCompression> MountCompressionOf(std::uint64_t mountId) {
    static MountTable table;
    return table.compressionOf(mountId);
}

} // namespace tavelin::posix
