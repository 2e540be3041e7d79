#include "support/TempDir.h"

#include "platform/win32/OwnedHandle.h"
#include "support/win32/WineHost.h"

#include <random>
#include <string>
#include <system_error>
#include <windows.h>

namespace tavelin::test {

namespace {

void removeTree(const std::wstring& folder);

// A file or a link to a folder. A program started from the folder may still
// be ending, and Windows keeps its file until it has. Wine would remove the
// empty folder that a link leads to instead of the link, so there a link
// that its maker left behind stays.
void removeEntry(const std::wstring& path, DWORD kind) {
    const bool folderLink = (kind & FILE_ATTRIBUTE_DIRECTORY) && !wine::RunsUnderWine();
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (folderLink ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()))
            return;
        const DWORD code = GetLastError();
        if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED)
            return;
        Sleep(10);
    }
}

// Read-only entries are made writable first, as Windows refuses to delete
// them; a reparse point is removed itself and never entered, so that a link
// cannot lead the removal out of the folder.
void removeContents(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const win32::FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (search) {
        do {
            const std::wstring_view name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + entry.cFileName;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            const DWORD kind = entry.dwFileAttributes;
            if ((kind & FILE_ATTRIBUTE_DIRECTORY) && !(kind & FILE_ATTRIBUTE_REPARSE_POINT))
                removeTree(path);
            else
                removeEntry(path, kind);
        } while (FindNextFileW(search.get(), &entry));
    }
}

void removeTree(const std::wstring& folder) {
    removeContents(folder);
    RemoveDirectoryW(folder.c_str());
}

} // namespace

TempDir::TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> digit(0, 35);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = L"tavelin-test-";
        for (int i = 0; i < 6; ++i) {
            const int value = digit(random);
            name.push_back(static_cast<wchar_t>(value < 10 ? L'0' + value : L'a' + value - 10));
        }
        const std::filesystem::path folder = base / name;
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            m_path = folder;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "cannot make a folder in " + base.string());
}

TempDir::~TempDir() {
    // The extended-length form reaches paths longer than MAX_PATH as well.
    removeTree(L"\\\\?\\" + m_path.wstring());
}

} // namespace tavelin::test
