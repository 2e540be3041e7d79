#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tavelin::bench {

// The regular files below a folder, in the order the walk finds them.
std::vector<std::filesystem::path> RegularFilesBelow(const std::filesystem::path& folder);

// Hands the files out one at a time to the threads that share them.
class SharedFileQueue {
public:
    explicit SharedFileQueue(const std::vector<std::filesystem::path>& files) : m_files(files) {}

    // The next file, or nullptr when all have been handed out.
    const std::filesystem::path* Next() {
        const std::size_t index = m_next.fetch_add(1, std::memory_order_relaxed);
        return index < m_files.size() ? &m_files[index] : nullptr;
    }

private:
    const std::vector<std::filesystem::path>& m_files;
    std::atomic<std::size_t> m_next{0};
};

// The number given to --threads N among the arguments, or the default.
unsigned ThreadsArgument(int argc, char** argv, unsigned fallback);

} // namespace tavelin::bench
