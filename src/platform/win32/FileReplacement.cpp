#include "platform/FileReplacement.h"

#include "platform/Paths.h"
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/PrivateFileSecurity.h"
#include "platform/win32/Utf16.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <windows.h>

namespace tavelin {

namespace {

constexpr int kNameAttempts = 100;

} // namespace

// A file of its own beside the old one, moved over it when complete.
struct FileReplacement::Target {
    std::wstring path;
    std::wstring temporaryPath;
    // No one else may read or write it while it is written; sharing the
    // delete right lets MoveFileExW move it while it is still open.
    win32::KernelHandle file;
    bool committed = false;

    Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() {
        // Deleted through the handle: whatever has the name by now stays.
        if (file && !committed) {
            FILE_DISPOSITION_INFO disposition{TRUE};
            SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                       sizeof disposition);
        }
    }

    // A name of its own beside the old file, taken only if no entry has it:
    // a link or a reparse point planted there is neither followed nor
    // replaced.
    SystemStatus create(const std::string& folder, const std::string& name) {
        // An administrator's log names files in other users' private folders.
        std::unique_ptr<win32::PrivateFileSecurity> security;
        if (win32::RunsElevated()) {
            auto privateSecurity = win32::PrivateFileSecurity::ForThisUser();
            if (!privateSecurity.Succeeded())
                return privateSecurity.Status();
            security = std::move(privateSecurity).Value();
        }
        std::random_device random;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::optional<std::wstring> text =
                win32::SystemPathText(folder + "." + name + "." + std::to_string(random()));
            if (!text)
                return SystemStatus::Failure(ERROR_INVALID_NAME);
            temporaryPath = *text;
            file.reset(CreateFileW(temporaryPath.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                   security ? security->Attributes() : nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (file)
                return {};
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
                break;
        }
        return SystemStatus::Failure(GetLastError());
    }
};

void FileReplacement::TargetDeleter::operator()(Target* target) const noexcept {
    delete target;
}

SystemResult<FileReplacement::TargetPointer> FileReplacement::CreateTarget(std::string_view path,
                                                                           Naming naming) {
    // A file that has no name until it is complete is not made here.
    if (naming == Naming::UnnamedOnly)
        return SystemStatus::Failure(ERROR_NOT_SUPPORTED);
    TargetPointer target(new Target);
    const std::string name = PathNamePart(path);
    if (name.empty())
        return SystemStatus::Failure(ERROR_DIRECTORY);
    const std::optional<std::wstring> text = win32::SystemPathText(path);
    if (!text)
        return SystemStatus::Failure(ERROR_INVALID_NAME);
    target->path = *text;
    if (const SystemStatus created = target->create(PathDirPart(path), name); created.Failed())
        return created;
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
    // The data first, then the name: a crash between them leaves the old
    // file. The move replaces whatever has the name, a link too, and never
    // writes through it. (ReplaceFileW would give the new file the old one's
    // access list, and fails where there is no old file.)
    if (!FlushFileBuffers(target.file.get()) ||
        !MoveFileExW(target.temporaryPath.c_str(), target.path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return SystemStatus::Failure(GetLastError());
    target.committed = true;
    target.file.reset();
    return {};
}

} // namespace tavelin
