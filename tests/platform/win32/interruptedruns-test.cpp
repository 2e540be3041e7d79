// The read-only journal of Windows and the repair at the next start, over
// real files in a temporary folder that stands for %LOCALAPPDATA% and
// %ProgramData%.
#include "platform/InterruptedRuns.h"
#include "platform/ProgramErrors.h"
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/ReadOnlyJournal.h"
#include "platform/win32/StateFolder.h"
#include "platform/win32/Utf16.h"
#include "support/FileWriting.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"
#include "support/win32/ScopedVariable.h"
#include "support/win32/WineHost.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <chrono>
#include <fstream>
#include <functional>
#include <sddl.h>
#include <sstream>
#include <thread>
#include <windows.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using win32::ClearedReadOnly;
using win32::StateFolderKind;
using win32::StateFolderUse;

BY_HANDLE_FILE_INFORMATION informationOf(const fs::path& file) {
    const win32::KernelHandle handle(
        CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!handle || !GetFileInformationByHandle(handle.get(), &information))
        throw std::runtime_error("cannot read " + file.string());
    return information;
}

bool isReadOnly(const fs::path& file) {
    return (GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
}

std::string readAll(const fs::path& file) {
    // Shared as the running program's journal asks.
    const win32::KernelHandle handle(CreateFileW(
        file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (handle && ReadFile(handle.get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

bool writableByEveryone(const fs::path& folder) {
    const win32::KernelHandle handle(
        CreateFileW(folder.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!handle || GetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                                   OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                   nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool trusted = win32::OnlyTrustedMayWrite(descriptor);
    LocalFree(descriptor);
    return !trusted;
}

class Win32InterruptedRunsTest : public ::testing::Test {
protected:
    Win32InterruptedRunsTest() {
        fs::create_directories(m_local);
        fs::create_directories(m_programData);
        fs::create_directories(m_data);
    }

    // The folder the journal of this process's kind of run goes to.
    fs::path stateFolder() const {
        return (win32::RunningKind() == StateFolderKind::Elevated ? m_programData : m_local) /
               "Tavelin";
    }

    std::vector<fs::path> journals() const {
        std::vector<fs::path> found;
        if (fs::exists(stateFolder()))
            for (const fs::directory_entry& entry : fs::directory_iterator(stateFolder()))
                found.push_back(entry.path());
        return found;
    }

    // A read-only file made writable as a run makes it, and its record.
    ClearedReadOnly clearedFile(const std::string& name) {
        const fs::path file = m_data / name;
        test::WriteFile(file, "text");
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
        const BY_HANDLE_FILE_INFORMATION information = informationOf(file);
        ClearedReadOnly change;
        change.identity = {information.dwVolumeSerialNumber,
                           (std::uint64_t{information.nFileIndexHigh} << 32) |
                               information.nFileIndexLow};
        change.attributesBefore = information.dwFileAttributes;
        change.attributesAfter = information.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
        change.path = m_folder.text() + "data\\" + name;
        SetFileAttributesW(file.c_str(), change.attributesAfter);
        return change;
    }

    // The journal a killed program left: its records, as it wrote them.
    void leaveJournal(const std::vector<ClearedReadOnly>& records, const std::string& tail = {}) {
        fs::create_directories(stateFolder());
        std::string bytes;
        for (const ClearedReadOnly& record : records)
            bytes += win32::JournalLine(record);
        test::WriteFile(stateFolder() / ("readonly-1-" + std::to_string(++m_journals) + ".journal"),
                        bytes + tail);
    }

    const test::TempDir m_root;
    const fs::path m_local = m_root.path() / "local";
    const fs::path m_programData = m_root.path() / "programdata";
    const fs::path m_data = m_root.path() / "data";
    const test::ProgramFolder m_folder{m_root.path()};
    const test::ScopedVariable m_localVariable{L"LOCALAPPDATA", m_local.wstring()};
    const test::ScopedVariable m_programDataVariable{L"ProgramData", m_programData.wstring()};
    int m_journals = 0;
};

TEST_F(Win32InterruptedRunsTest, ARecordCutShortReadsAsNothing) {
    ClearedReadOnly change;
    change.identity = {0x5a000000, 0x0123456789abcdef};
    change.attributesBefore = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
    change.attributesAfter = FILE_ATTRIBUTE_ARCHIVE;
    change.path = "C:\\a b\\\n\xE6\x97\xA5.txt";
    const std::string line = win32::JournalLine(change);
    const std::optional<ClearedReadOnly> read = win32::ParseJournalLine(line);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->identity, change.identity);
    EXPECT_EQ(read->attributesBefore, change.attributesBefore);
    EXPECT_EQ(read->attributesAfter, change.attributesAfter);
    EXPECT_EQ(read->path, change.path);
    for (std::size_t length = 0; length < line.size(); ++length)
        EXPECT_FALSE(win32::ParseJournalLine(line.substr(0, length))) << length;
}

// Only the very file, its attributes exactly as the run left them, is made
// read-only again and named for the log; every record is settled.
TEST_F(Win32InterruptedRunsTest, TheRepairSetsReadOnlyOnlyWhereTheFileIsAsTheRunLeftIt) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> sinceTheKill;
        bool repaired;
    } cases[] = {
        {"untouched.txt", [](const fs::path&) {}, true},
        // While the old file still is: Wine's file IDs are the host's inode
        // numbers, which a new file may get again at once (NTFS's carry a
        // sequence number that tells a reused one).
        {"replaced.txt",
         [](const fs::path& file) {
             fs::rename(file, fs::path(file) += ".old");
             test::WriteFile(file, "its owner's");
         },
         false},
        {"hidden by its owner.txt",
         [](const fs::path& file) {
             SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
         },
         false},
        {"removed.txt", [](const fs::path& file) { fs::remove(file); }, false},
    };
    std::vector<ClearedReadOnly> records;
    for (const auto& c : cases) {
        records.push_back(clearedFile(c.name));
        c.sinceTheKill(m_data / c.name);
    }
    leaveJournal(records, "w1 5a 1");

    RepairInterruptedRuns();

    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (fs::exists(m_data / c.name)) {
            EXPECT_EQ(isReadOnly(m_data / c.name), c.repaired);
        }
        if (c.repaired)
            expected.push_back(m_folder.text() + "data\\" + c.name);
    }
    EXPECT_EQ(TakeRepairedFiles(), expected);
    EXPECT_TRUE(TakeRepairedFiles().empty());
    EXPECT_TRUE(journals().empty());
}

// A folder on the way that is a link now leads elsewhere: nothing there is
// touched.
TEST_F(Win32InterruptedRunsTest, TheRepairFollowsNoLinkOnTheWay) {
    if (!test::wine::RunsUnderWine())
        GTEST_SKIP() << "the link is made by the host";
    fs::create_directories(m_data / "sub");
    const ClearedReadOnly change = clearedFile("sub\\victim.txt");
    const fs::path elsewhere = m_root.path() / "elsewhere";
    fs::rename(m_data / "sub", elsewhere);
    test::wine::StartHostProgram(
        "/bin/ln", {"-s", *test::wine::HostPath(elsewhere), *test::wine::HostPath(m_data / "sub")});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(m_data / "sub" / "victim.txt") && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_TRUE(fs::exists(m_data / "sub" / "victim.txt"));
    leaveJournal({change});

    RepairInterruptedRuns();

    EXPECT_FALSE(isReadOnly(elsewhere / "victim.txt"));
    EXPECT_TRUE(TakeRepairedFiles().empty());
}

// A volume that is not there now may still hold the file: its record waits
// for a later start, in a journal of its own.
TEST_F(Win32InterruptedRunsTest, ARecordOnAVolumeThatIsNotThereIsKept) {
    ClearedReadOnly absent = clearedFile("absent.txt");
    absent.path = test::UnusedDriveText() + "\\absent.txt";
    const ClearedReadOnly present = clearedFile("present.txt");
    leaveJournal({absent, present});

    RepairInterruptedRuns();

    EXPECT_TRUE(isReadOnly(m_data / "present.txt"));
    EXPECT_EQ(TakeRepairedFiles().size(), 1u);
    const std::vector<fs::path> left = journals();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(readAll(left[0]), win32::JournalLine(absent));
}

// The running program's own journal holds its record, durably, while the
// clear stands; a start of the program meanwhile leaves it alone.
TEST_F(Win32InterruptedRunsTest, ARunningProgramsJournalIsLeftAloneAndGoesWithItsLastRecord) {
    const ClearedReadOnly change = clearedFile("in hand.txt");
    ASSERT_EQ(win32::RecordClearedReadOnly(change).Code(), 0u);
    std::vector<fs::path> held = journals();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(readAll(held[0]), win32::JournalLine(change));

    RepairInterruptedRuns();
    EXPECT_FALSE(isReadOnly(m_data / "in hand.txt"));
    EXPECT_EQ(journals(), held);

    win32::ForgetClearedReadOnly(change.identity);
    EXPECT_TRUE(journals().empty());
}

// The folder an elevated run makes is shut to every user but the
// administrators. Wine keeps no access list: it turns the one given into the
// host's mode bits, read back here.
TEST_F(Win32InterruptedRunsTest, AnElevatedRunsFolderIsMadeForAdministratorsOnly) {
    SystemResult<win32::StateFolder> opened =
        win32::OpenStateFolder(StateFolderKind::Elevated, StateFolderUse::CreateIfMissing);
    ASSERT_TRUE(opened.Succeeded()) << opened.Status().Code();
    EXPECT_EQ(opened.Value().path, L"\\\\?\\" + (m_programData / "Tavelin").wstring());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL access = nullptr;
    ASSERT_EQ(GetSecurityInfo(opened.Value().handle.get(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr, &access, nullptr,
                              &descriptor),
              ERROR_SUCCESS);
    ASSERT_NE(access, nullptr);
    for (DWORD index = 0; index < access->AceCount; ++index) {
        void* entry = nullptr;
        ASSERT_TRUE(GetAce(access, index, &entry));
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
        EXPECT_FALSE(IsWellKnownSid(sid, WinWorldSid));
        EXPECT_FALSE(IsWellKnownSid(sid, WinBuiltinUsersSid));
        EXPECT_FALSE(IsWellKnownSid(sid, WinAuthenticatedUserSid));
    }
    LocalFree(descriptor);
}

// Who may change the folder, as Windows would show it; Wine shows only what
// the host's mode bits can say.
TEST_F(Win32InterruptedRunsTest, OnlyAFolderThatNoOtherUserMayChangeIsTrusted) {
    const struct {
        const wchar_t* descriptor;
        bool trusted;
    } cases[] = {
        {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true},
        {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)", true},
        {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICIIO;FA;;;CO)", true},
        {L"O:BAD:P(A;OICI;FA;;;SY)(D;;FA;;;BU)", true},
        {L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)", false},
        {L"O:BAD:(A;;0x2;;;BU)", false},     // users may add files
        {L"O:BAD:(A;;0x4;;;AU)", false},     // or folders
        {L"O:BAD:(A;;0x40000;;;BU)", false}, // or rewrite the access list
        {L"O:BAD:(A;;0x10000;;;BU)", false}, // or delete it
        {L"O:BUD:P(A;OICI;FA;;;SY)", false}, // owned by users
        {L"O:BA", false},                    // no access list: everyone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win32::Utf8FromUtf16(c.descriptor));
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            c.descriptor, SDDL_REVISION_1, &descriptor, nullptr));
        EXPECT_EQ(win32::OnlyTrustedMayWrite(descriptor), c.trusted);
        LocalFree(descriptor);
    }
    // An access list that is there but empty of entries, null, lets everyone in.
    SECURITY_DESCRIPTOR nullList{};
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    ASSERT_TRUE(InitializeSecurityDescriptor(&nullList, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&nullList, administrators, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&nullList, TRUE, nullptr, FALSE));
    EXPECT_FALSE(win32::OnlyTrustedMayWrite(&nullList));
}

// A state folder that others may write to, or that is a link, is refused, and
// no record is written into it; the clear must then not be made.
TEST_F(Win32InterruptedRunsTest, AStateFolderOthersMayChangeOrThatIsALinkIsRefused) {
    const fs::path folder = stateFolder();
    const std::string hostFolder = *test::wine::HostPath(folder.parent_path()) + "/Tavelin";
    const fs::path elsewhere = m_root.path() / "elsewhere";
    fs::create_directories(elsewhere);
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        // Wine shows a host folder of mode 0777 as one that everyone may
        // change; it keeps no access list that a Windows program sets.
        {"open to everyone",
         [&] {
             fs::create_directory(folder);
             test::wine::StartHostProgram("/bin/chmod", {"0777", hostFolder});
             const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             while (!writableByEveryone(folder) && std::chrono::steady_clock::now() < end)
                 std::this_thread::yield();
         }},
        {"a link",
         [&] {
             test::wine::StartHostProgram("/bin/ln",
                                          {"-s", *test::wine::HostPath(elsewhere), hostFolder});
             const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             while (!fs::exists(folder) && std::chrono::steady_clock::now() < end)
                 std::this_thread::yield();
         }},
        {"a file", [&] { test::WriteFile(folder, ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.name) != "a file" && !test::wine::RunsUnderWine())
            continue;
        c.make();
        ASSERT_TRUE(fs::exists(folder));
        EXPECT_FALSE(win32::OpenStateFolder(win32::RunningKind(), StateFolderUse::CreateIfMissing)
                         .Succeeded());
        const ClearedReadOnly change = clearedFile("refused.txt");
        EXPECT_EQ(win32::RecordClearedReadOnly(change).Code(), kErrorStateFolderRefused);
        EXPECT_TRUE(fs::is_empty(elsewhere));
        fs::remove(folder);
    }
}

} // namespace
} // namespace tavelin
