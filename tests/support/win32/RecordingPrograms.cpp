#include "support/RecordingPrograms.h"

#include "support/win32/WineHost.h"

#include <optional>
#include <string>
#include <windows.h>

namespace tavelin::test {

namespace fs = std::filesystem;

namespace {

std::optional<std::wstring> environmentValue(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 || length >= value.size())
        return std::nullopt;
    value.resize(length);
    return value;
}

std::wstring currentFolder() {
    std::wstring folder(32768, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}

// The build names the recording program by its path on the host that
// cross-built it, which Wine names otherwise.
constexpr const wchar_t* kProgramNames[] = {L"defrag.exe", L"notepad.exe"};

fs::path recordingProgram() {
    if (const std::optional<fs::path> path = wine::WindowsPath(TAVELIN_RECORDING_PROGRAM))
        return *path;
    return fs::path(TAVELIN_RECORDING_PROGRAM);
}

} // namespace

// Copies of the recording program in the folder, which goes in front of
// PATH and becomes the current folder: the shell looks there before the
// system's folders, where Wine keeps a notepad of its own.
struct RecordingPrograms::Search {
    explicit Search(const fs::path& folder)
        : oldPath(environmentValue(L"PATH")), oldFolder(currentFolder()) {
        SetEnvironmentVariableW(L"PATH", (folder.wstring() + L";" + oldPath.value_or(L"")).c_str());
        SetCurrentDirectoryW(folder.c_str());
    }
    ~Search() {
        SetCurrentDirectoryW(oldFolder.c_str());
        SetEnvironmentVariableW(L"PATH", oldPath ? oldPath->c_str() : nullptr);
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    const std::optional<std::wstring> oldPath;
    const std::wstring oldFolder;
};

RecordingPrograms::RecordingPrograms() {
    const fs::path program = recordingProgram();
    for (const wchar_t* name : kProgramNames)
        fs::copy_file(program, m_folder.path() / name);
    m_search = std::make_unique<Search>(m_folder.path());
}

// A program started last may still be running, and could add to the record
// after the folder was emptied: each copy is removed once its program has
// ended, as Windows keeps a running program's file, before the folder goes.
RecordingPrograms::~RecordingPrograms() {
    m_search.reset();
    for (const wchar_t* name : kProgramNames) {
        const std::wstring program = (m_folder.path() / name).wstring();
        for (int attempt = 0; attempt < 1000 && !DeleteFileW(program.c_str()); ++attempt) {
            const DWORD code = GetLastError();
            if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED)
                break;
            Sleep(10);
        }
    }
}

} // namespace tavelin::test
