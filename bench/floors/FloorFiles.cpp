/*
 * Helpers for the floor benchmarks: collecting the regular files below a folder, and reading a
 * --threads count from the arguments.
 */
#include "FloorFiles.h"

#include <cstdlib>
#include <string_view>

namespace tavelin::bench {

std::vector<std::filesystem::path> RegularFilesBelow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            files.push_back(entry.path());
    return files;
}

unsigned ThreadsArgument(int argc, char** argv, unsigned fallback) {
    // Stopping at argc - 1 means a trailing --threads with no value gives the fallback; strtoul
    // turns text that is not a number into 0.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--threads")
            return static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    return fallback;
}

} // namespace tavelin::bench
