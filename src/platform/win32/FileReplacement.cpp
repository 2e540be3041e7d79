#include "platform/FileReplacement.h"

#include "platform/win32/OwnedHandle.h"
#include "platform/win32/Utf16.h"

#include <climits>
#include <optional>
#include <string>
#include <windows.h>

namespace tavelin {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

struct FileCloser {
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

} // namespace

// The old file is deleted and the new one written under its name, with no
// sharing while it is written.
struct FileReplacement::State {
    win32::OwnedHandle<FileCloser> file;
    std::string buffer;
    bool failed = false;

    void flush() {
        std::string_view pending = buffer;
        while (!pending.empty() && !failed) {
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(pending.size(), INT_MAX));
            DWORD written = 0;
            failed =
                !WriteFile(file.get(), pending.data(), chunk, &written, nullptr) || written == 0;
            pending.remove_prefix(written);
        }
        buffer.clear();
    }
};

FileReplacement::FileReplacement(std::string_view path) : m_state(std::make_unique<State>()) {
    const std::optional<std::wstring> name = win32::SystemPathText(path);
    if (!name) {
        m_state->failed = true;
        return;
    }
    DeleteFileW(name->c_str());
    m_state->file.reset(CreateFileW(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    m_state->failed = !m_state->file;
    m_state->buffer.reserve(kBufferBytes);
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::Write(std::string_view bytes) {
    State& state = *m_state;
    if (state.failed)
        return;
    if (state.buffer.size() + bytes.size() > kBufferBytes)
        state.flush();
    state.buffer.append(bytes);
    if (state.buffer.size() >= kBufferBytes)
        state.flush();
}

bool FileReplacement::Commit() {
    State& state = *m_state;
    if (state.failed)
        return false;
    state.flush();
    if (state.failed || !FlushFileBuffers(state.file.get()))
        return false;
    state.file.reset();
    return true;
}

} // namespace tavelin
