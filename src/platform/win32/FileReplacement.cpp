#include "platform/FileReplacement.h"

#include "platform/win32/OwnedHandle.h"
#include "platform/win32/Utf16.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <windows.h>

namespace tavelin {

namespace {

struct FileCloser {
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

} // namespace

// The old file is deleted and the new one written under its name, with no
// sharing while it is written.
struct FileReplacement::Target {
    win32::OwnedHandle<FileCloser> file;
};

void FileReplacement::TargetDeleter::operator()(Target* target) const noexcept {
    delete target;
}

SystemResult<FileReplacement::TargetPointer> FileReplacement::CreateTarget(std::string_view path) {
    const std::optional<std::wstring> name = win32::SystemPathText(path);
    if (!name)
        return SystemStatus::Failure(ERROR_INVALID_NAME);
    DeleteFileW(name->c_str());
    TargetPointer target(new Target);
    target->file.reset(CreateFileW(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target->file)
        return SystemStatus::Failure(GetLastError());
    return target;
}

SystemStatus FileReplacement::WriteAll(Target& target, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), INT_MAX));
        DWORD written = 0;
        if (!WriteFile(target.file.get(), bytes.data(), chunk, &written, nullptr))
            return SystemStatus::Failure(GetLastError());
        // Nothing written and no reason given: the disk is full.
        if (written == 0)
            return SystemStatus::Failure(ERROR_DISK_FULL);
        bytes.remove_prefix(written);
    }
    return {};
}

SystemStatus FileReplacement::PutInPlace(Target& target) {
    if (!FlushFileBuffers(target.file.get()))
        return SystemStatus::Failure(GetLastError());
    target.file.reset();
    return {};
}

} // namespace tavelin
