/*
 * Keeps a durable record of each read-only attribute the run clears, so that a later start can
 * find it. RecordClearedReadOnly and ForgetClearedReadOnly both go through one process-wide
 * Journal, whose mutex serialises calls from any thread. The Journal opens its file in the state
 * folder on the first record and counts outstanding records per file identity. It deletes the file
 * once that count map is empty. JournalLine and ParseJournalLine turn a record into a versioned
 * text line and back.
 */
#include "platform/win32/ReadOnlyJournal.h"

#include "platform/JournalFields.h"
#include "platform/ProgramErrors.h"
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/StateFolder.h"

#include <map>
#include <mutex>
#include <random>
#include <windows.h>

namespace tavelin::win32 {

namespace {

constexpr std::string_view kVersion = "w1";
// This process's journal: made at the first record, held open without
// share-delete while it exists (a start of the program repairs only the
// journals it can open for deletion) and removed as soon as nothing is
// outstanding, so that no record outlives the change it stands for.
class Journal {
public:
    // Opens the journal if needed, then writes one line and flushes it. Only a line that is fully
    // written and flushed counts its identity as outstanding. If the write fails while nothing
    // else is outstanding, the journal is removed at once rather than left behind.
    SystemStatus record(const ClearedReadOnly& record) {
        const std::lock_guard lock(m_mutex);
        if (const SystemStatus opened = open(); opened.Failed())
            return opened;
        const std::string line = JournalLine(record);
        DWORD written = 0;
        // Written through, and flushed: the record lasts before the clear is made.
        const bool recorded = WriteFile(m_file.get(), line.data(), static_cast<DWORD>(line.size()),
                                        &written, nullptr) &&
                              written == line.size() && FlushFileBuffers(m_file.get());
        if (recorded)
            ++m_outstanding[record.identity];
        else if (m_outstanding.empty())
            remove();
        return recorded ? SystemStatus() : SystemStatus::Failure(kErrorRecordNotWritten);
    }

    // Drops one record of this identity, so an identity recorded twice needs two forgets. An
    // unknown identity changes nothing. The journal is deleted only when the last count reaches
    // zero.
    void forget(const FileIdentity& identity) {
        const std::lock_guard lock(m_mutex);
        const auto found = m_outstanding.find(identity);
        if (found == m_outstanding.end())
            return;
        if (--found->second == 0)
            m_outstanding.erase(found);
        if (m_outstanding.empty())
            remove();
    }

private:
    // Does nothing while the file is open. Otherwise it opens the state folder, passing a
    // refusal's own code through and turning any other folder failure into kErrorRecordNotWritten.
    // It then tries random names until one is new. Any error other than an existing name stops the
    // tries and releases the folder.
    SystemStatus open() {
        if (m_file)
            return {};
        SystemResult<StateFolder> folder =
            OpenStateFolder(RunningKind(), StateFolderUse::CreateIfMissing);
        if (!folder.Succeeded())
            return folder.Status().Code() == kErrorStateFolderRefused
                       ? folder.Status()
                       : SystemStatus::Failure(kErrorRecordNotWritten);
        m_folder = std::move(folder).Value();
        std::random_device random;
        for (int attempt = 0; attempt < 100 && !m_file; ++attempt) {
            const std::wstring path = m_folder.path + L"\\readonly-" +
                                      std::to_wstring(GetCurrentProcessId()) + L"-" +
                                      std::to_wstring(random()) + std::wstring(kJournalEnding);
            // Made and held in one call: no start of the program can take it
            // for the journal of one that has ended. Never deleted on close:
            // a kill closes it too.
            m_file.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH |
                                         FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
            if (!m_file && GetLastError() != ERROR_FILE_EXISTS)
                break;
        }
        if (!m_file) {
            m_folder = StateFolder();
            return SystemStatus::Failure(kErrorRecordNotWritten);
        }
        return {};
    }

    // Marks the open file for deletion and closes it, which removes it. The folder is released
    // afterwards, so the next record starts a new file.
    void remove() {
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(m_file.get(), FileDispositionInfo, &disposition,
                                   sizeof disposition);
        m_file.reset();
        m_folder = StateFolder();
    }

    std::mutex m_mutex;
    StateFolder m_folder;
    KernelHandle m_file;
    // Records not yet forgotten, counted per file identity.
    std::map<FileIdentity, int> m_outstanding;
};

Journal& journal() {
    static Journal instance;
    return instance;
}

} // namespace

std::string JournalLine(const ClearedReadOnly& record) {
    std::string line(kVersion);
    line.push_back(' ');
    AppendField(line, record.identity.Device, 16);
    AppendField(line, record.identity.Inode, 16);
    AppendField(line, record.attributesBefore, 16);
    AppendField(line, record.attributesAfter, 16);
    AppendHexBytes(line, record.path);
    line.push_back('\n');
    return line;
}

// Accepts only a line that begins with the version and a space and ends with a line feed. The four
// fields are taken in order, and whatever remains must be the path's hex bytes, or the line reads
// as nothing.
std::optional<ClearedReadOnly> ParseJournalLine(std::string_view line) {
    if (!line.starts_with(kVersion) || line.size() < kVersion.size() + 1 ||
        line[kVersion.size()] != ' ' || !line.ends_with('\n'))
        return std::nullopt;
    line.remove_prefix(kVersion.size() + 1);
    line.remove_suffix(1);
    ClearedReadOnly record;
    if (!TakeField(line, record.identity.Device, 16) ||
        !TakeField(line, record.identity.Inode, 16) ||
        !TakeField(line, record.attributesBefore, 16) ||
        !TakeField(line, record.attributesAfter, 16))
        return std::nullopt;
    std::optional<std::string> path = HexBytes(line);
    if (!path)
        return std::nullopt;
    record.path = std::move(*path);
    return record;
}

SystemStatus RecordClearedReadOnly(const ClearedReadOnly& change) {
    return journal().record(change);
}

void ForgetClearedReadOnly(const FileIdentity& identity) {
    journal().forget(identity);
}

} // namespace tavelin::win32
