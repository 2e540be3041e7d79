#include "platform/InterruptedRuns.h"

#include "platform/win32/OwnedHandle.h"
#include "platform/win32/ReadOnlyJournal.h"
#include "platform/win32/StateFolder.h"
#include "platform/win32/Utf16.h"

#include <mutex>
#include <random>
#include <string>
#include <windows.h>

namespace tavelin {

namespace {

using win32::ClearedReadOnly;
using win32::KernelHandle;

// The bits of the attribute word the program reads and sets: only these
// still exactly as the run left them are the run's doing. The compression
// bit is the run's own change and stays out.
constexpr DWORD kComparedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// The bits a program can set at all.
constexpr DWORD kSettableAttributes = kComparedAttributes | FILE_ATTRIBUTE_TEMPORARY |
                                      FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::mutex repairedMutex;
std::vector<std::string> repairedFiles;

std::uint64_t fileIndexOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
}

// Opens an entry by its full "\\?\" path, the entry itself if it is a
// reparse point; the handle is kept from being renamed or deleted.
KernelHandle openEntry(const std::wstring& path, DWORD access, DWORD flags) {
    return KernelHandle(CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Where the root of an extended path ends: after "\\?\C:\" or after
// "\\?\UNC\server\share\".
std::size_t rootLength(const std::wstring& path) {
    constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
    if (!path.starts_with(kUnc))
        return path.size() >= 7 && path[5] == L':' && path[6] == L'\\' ? 7 : 0;
    const std::size_t server = path.find(L'\\', kUnc.size());
    const std::size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
    return share == std::wstring::npos ? 0 : share + 1;
}

// Under Wine a handle shows a host link's target, and only the path shows
// the link itself.
bool isReparsePointByPath(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

enum class Outcome { Done, Keep };

// Made read-only again, through the handle checked, when it is still the
// very file, its attribute word exactly as the run left it.
void setReadOnlyAgain(HANDLE file, const ClearedReadOnly& change,
                      const BY_HANDLE_FILE_INFORMATION& information) {
    const DWORD attributes = information.dwFileAttributes;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        information.dwVolumeSerialNumber != change.identity.Device ||
        fileIndexOf(information) != change.identity.Inode ||
        (attributes & kComparedAttributes) != (change.attributesAfter & kComparedAttributes))
        return;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (attributes & kSettableAttributes) | FILE_ATTRIBUTE_READONLY;
    if (SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) {
        const std::lock_guard lock(repairedMutex);
        repairedFiles.push_back(change.path);
    }
}

// The recorded file is looked for at its path, from the volume's root down,
// each folder held while the next is opened and refused if it is a reparse
// point. Where the path ends on the recorded volume, the record is settled
// there. Where it does not, the record is kept while that volume is not
// there, since it cannot be told whether the file still is.
Outcome takeBack(const ClearedReadOnly& change) {
    const std::optional<std::wstring> path = win32::SystemPathText(change.path);
    const std::size_t root = path ? rootLength(*path) : 0;
    if (root == 0)
        return Outcome::Done;
    std::vector<KernelHandle> held;
    std::wstring folder = path->substr(0, root);
    held.push_back(openEntry(folder, 0, FILE_FLAG_BACKUP_SEMANTICS));
    std::optional<DWORD> lastSerial;
    for (std::size_t at = root;;) {
        BY_HANDLE_FILE_INFORMATION above{};
        if (!held.back() || !GetFileInformationByHandle(held.back().get(), &above))
            return lastSerial == change.identity.Device ? Outcome::Done : Outcome::Keep;
        if (!(above.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (above.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            (at > root && isReparsePointByPath(folder)))
            return Outcome::Done;
        lastSerial = above.dwVolumeSerialNumber;
        const std::size_t end = path->find(L'\\', at);
        if (end == std::wstring::npos)
            break;
        folder = path->substr(0, end);
        held.push_back(openEntry(folder, 0, FILE_FLAG_BACKUP_SEMANTICS));
        at = end + 1;
    }
    const KernelHandle file = openEntry(*path, FILE_WRITE_ATTRIBUTES, 0);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file || !GetFileInformationByHandle(file.get(), &information))
        return lastSerial == change.identity.Device ? Outcome::Done : Outcome::Keep;
    if (isReparsePointByPath(*path))
        return Outcome::Done;
    setReadOnlyAgain(file.get(), change, information);
    return Outcome::Done;
}

std::string readAll(HANDLE file) {
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

// Writes the records still to be settled to a journal of their own, whole
// before it gets a name the repair reads.
bool keepRecords(const std::wstring& folder, const std::string& records) {
    std::random_device random;
    const std::wstring stem = folder + L"\\readonly-kept-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(random()) + L"-" + std::to_wstring(random());
    const std::wstring madeAs = stem + L".new";
    {
        const KernelHandle kept(CreateFileW(madeAs.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH,
                                            nullptr));
        if (!kept)
            return false;
        DWORD written = 0;
        if (!WriteFile(kept.get(), records.data(), static_cast<DWORD>(records.size()), &written,
                       nullptr) ||
            written != records.size() || !FlushFileBuffers(kept.get())) {
            FILE_DISPOSITION_INFO disposition{TRUE};
            SetFileInformationByHandle(kept.get(), FileDispositionInfo, &disposition,
                                       sizeof disposition);
            return false;
        }
    }
    if (MoveFileExW(madeAs.c_str(), (stem + std::wstring(win32::kJournalEnding)).c_str(),
                    MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(madeAs.c_str());
    return false;
}

void repairJournal(const std::wstring& folder, const std::wstring& name) {
    // Opened for deletion without sharing it: a journal still held open
    // belongs to a program still running, and is not opened.
    const KernelHandle journal(CreateFileW((folder + L"\\" + name).c_str(), GENERIC_READ | DELETE,
                                           FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!journal || !GetFileInformationByHandle(journal.get(), &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return;
    const std::string records = readAll(journal.get());
    std::string kept;
    for (std::size_t start = 0; start < records.size();) {
        const std::size_t end = records.find('\n', start);
        const std::size_t next = end == std::string::npos ? records.size() : end + 1;
        const std::string_view line(records.data() + start, next - start);
        if (const std::optional<ClearedReadOnly> record = win32::ParseJournalLine(line);
            record && takeBack(*record) == Outcome::Keep)
            kept.append(line);
        start = next;
    }
    if (!kept.empty() && !keepRecords(folder, kept))
        return;
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(journal.get(), FileDispositionInfo, &disposition,
                               sizeof disposition);
}

} // namespace

void RepairInterruptedRuns() {
    SystemResult<win32::StateFolder> opened =
        win32::OpenStateFolder(win32::RunningKind(), win32::StateFolderUse::OnlyIfPresent);
    if (!opened.Succeeded())
        return;
    const win32::StateFolder folder = std::move(opened).Value();
    std::vector<std::wstring> journals;
    WIN32_FIND_DATAW found{};
    const win32::FindHandle search(
        FindFirstFileExW((folder.path + L"\\*" + std::wstring(win32::kJournalEnding)).c_str(),
                         FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (!search)
        return;
    do {
        const std::wstring_view name = found.cFileName;
        if (name.ends_with(win32::kJournalEnding) &&
            !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            journals.emplace_back(name);
    } while (FindNextFileW(search.get(), &found));
    for (const std::wstring& name : journals)
        repairJournal(folder.path, name);
}

std::vector<std::string> TakeRepairedFiles() {
    const std::lock_guard lock(repairedMutex);
    return std::exchange(repairedFiles, {});
}

} // namespace tavelin
