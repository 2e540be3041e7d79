#include "platform/posix/MountCompression.h"

#include <fstream>
#include <string>

namespace tavelin::posix {

namespace {

// The list up to the next separator, removed from it with the separator.
std::string_view takeItem(std::string_view& list, char separator) {
    const std::size_t end = list.find(separator);
    const std::string_view item = list.substr(0, end);
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    return item;
}

// The mount's own options: the last field of a mountinfo line, after the
// separator " - ", the file system type and the source.
std::string_view superOptions(std::string_view line) {
    const std::size_t separator = line.find(" - ");
    if (separator == std::string_view::npos)
        return {};
    std::string_view rest = line.substr(separator + 3);
    takeItem(rest, ' ');
    takeItem(rest, ' ');
    return rest;
}

} // namespace

BtrfsAlgorithm AlgorithmFromMountOptions(std::string_view options) {
    while (!options.empty()) {
        std::string_view option = takeItem(options, ',');
        if (option.starts_with("compress="))
            option.remove_prefix(9);
        else if (option.starts_with("compress-force="))
            option.remove_prefix(15);
        else
            continue;
        const std::string_view algorithm = takeItem(option, ':');
        if (algorithm == "zlib")
            return BtrfsAlgorithm::Zlib;
        if (algorithm == "lzo")
            return BtrfsAlgorithm::Lzo;
        return BtrfsAlgorithm::Zstd;
    }
    return BtrfsAlgorithm::Zstd;
}

BtrfsAlgorithm MountDefaultAlgorithm(std::uint64_t mountId) {
    std::ifstream mountInfo("/proc/self/mountinfo");
    const std::string wantedId = std::to_string(mountId);
    std::string line;
    while (std::getline(mountInfo, line)) {
        std::string_view fields = line;
        if (takeItem(fields, ' ') == wantedId)
            return AlgorithmFromMountOptions(superOptions(line));
    }
    return BtrfsAlgorithm::Zstd;
}

} // namespace tavelin::posix
