#include "platform/FileReplacement.h"

#include "platform/Paths.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>

namespace tavelin {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr int kNameAttempts = 100;

} // namespace

struct FileReplacement::State {
    posix::FileDescriptor folder;
    std::string name;
    std::string temporaryName;
    posix::FileDescriptor file;
    std::string buffer;
    bool failed = false;
    bool committed = false;

    void flush() {
        std::string_view pending = buffer;
        while (!pending.empty() && !failed) {
            const ssize_t written = write(file.get(), pending.data(), pending.size());
            if (written < 0 && errno == EINTR)
                continue;
            failed = written <= 0;
            if (!failed)
                pending.remove_prefix(static_cast<std::size_t>(written));
        }
        buffer.clear();
    }

    // A name of its own beside the old file, taken only if no entry has it.
    void create() {
        std::random_device random;
        for (int attempt = 0; attempt < kNameAttempts && !file; ++attempt) {
            temporaryName = "." + name + "." + std::to_string(random());
            file = posix::FileDescriptor(
                openat(folder.get(), temporaryName.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (!file && errno != EEXIST)
                break;
        }
        failed = !file;
    }
};

FileReplacement::FileReplacement(std::string_view path) : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    state.name = PathNamePart(path);
    const std::optional<std::string> folder = ToPosixPath(PathDirPart(path));
    if (!folder || state.name.empty()) {
        state.failed = true;
        return;
    }
    state.folder = posix::FileDescriptor(
        open(folder->empty() ? "." : folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!state.folder) {
        state.failed = true;
        return;
    }
    state.buffer.reserve(kBufferBytes);
    state.create();
}

FileReplacement::~FileReplacement() {
    if (m_state->file && !m_state->committed)
        unlinkat(m_state->folder.get(), m_state->temporaryName.c_str(), 0);
}

void FileReplacement::Write(std::string_view bytes) {
    State& state = *m_state;
    if (state.failed)
        return;
    if (state.buffer.size() + bytes.size() > kBufferBytes)
        state.flush();
    if (bytes.size() >= kBufferBytes) {
        state.buffer.assign(bytes);
        state.flush();
    } else {
        state.buffer.append(bytes);
    }
}

bool FileReplacement::Commit() {
    State& state = *m_state;
    if (state.failed)
        return false;
    state.flush();
    // The data first, then the name: a crash between them leaves the old file.
    if (state.failed || fsync(state.file.get()) != 0 ||
        renameat(state.folder.get(), state.temporaryName.c_str(), state.folder.get(),
                 state.name.c_str()) != 0)
        return false;
    state.committed = true;
    fsync(state.folder.get());
    return true;
}

} // namespace tavelin
