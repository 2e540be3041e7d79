#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace tavelin {

// Texts stored one after another in blocks that grow up to a megabyte: no
// text is ever moved or costs an allocation of its own, and at most one
// partly filled block is unused.
class TextArena {
public:
    // Where the copy lies, valid while the arena lives; null for an empty text.
    const char* Store(std::string_view text) {
        if (text.empty())
            return nullptr;
        if (text.size() > m_left) {
            const std::size_t bytes = std::max(m_nextBlockBytes, text.size());
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(bytes));
            m_free = m_blocks.back().get();
            m_left = bytes;
            m_nextBlockBytes = std::min(m_nextBlockBytes * 2, kLargestBlockBytes);
        }
        char* stored = m_free;
        std::memcpy(stored, text.data(), text.size());
        m_free += text.size();
        m_left -= text.size();
        return stored;
    }

private:
    static constexpr std::size_t kLargestBlockBytes = 1024 * 1024;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;
    std::size_t m_left = 0;
    std::size_t m_nextBlockBytes = 4 * 1024;
};

} // namespace tavelin
