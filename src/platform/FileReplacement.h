#pragma once

#include <memory>
#include <string_view>

namespace tavelin {

// Writes a file that takes the place of the one at path only when it is
// complete. On Linux it is a new file beside it, created without following a
// link, synced and then renamed over the old name, so a link planted there is
// replaced and never written through, and a crash leaves the old file whole.
// On Windows the old file is deleted and the new one written in its place.
class FileReplacement {
public:
    // Nothing is created when the folder cannot be written; Commit then fails.
    explicit FileReplacement(std::string_view path);
    // Discards a file not committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void Write(std::string_view bytes);

    // Puts the file in place; false, with the old file left as it was where
    // the system allows, when anything on the way failed.
    bool Commit();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tavelin
