/*
 * Counts this process's open descriptors as the entries listed in /proc/self/fd.
 */
#include "support/ProcessProbe.h"

#include <filesystem>
#include <iterator>

namespace tavelin::test {

std::size_t OpenDescriptorCount() {
    namespace fs = std::filesystem;
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

} // namespace tavelin::test
