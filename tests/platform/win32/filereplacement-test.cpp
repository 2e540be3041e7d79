// The log's replacement on Windows: the old file stays whole until the new one
// is complete, whatever happens to the writer, and an elevated run's file is
// for its user and the administrators only.
#include "platform/FileReplacement.h"
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/PrivateFileSecurity.h"
#include "platform/win32/Utf16.h"
#include "support/FileWriting.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sddl.h>
#include <sstream>
#include <string>
#include <vector>
#include <windows.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<fs::path> entriesOf(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    return names;
}

fs::path selfFolder() {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return fs::path(self).parent_path();
}

std::string programText(const fs::path& path) {
    return win32::Utf8FromUtf16(path.wstring());
}

class Win32FileReplacement : public ::testing::Test {
protected:
    const test::TempDir m_root;
    const fs::path m_log = m_root.path() / "Tavelin.log";
};

TEST_F(Win32FileReplacement, CommitReplacesTheOldFileAndLeavesNothingElse) {
    test::WriteFile(m_log, "old");
    {
        FileReplacement file(programText(m_log));
        EXPECT_TRUE(file.Write("new ").Succeeded());
        EXPECT_TRUE(file.Write(std::string(100 * 1024, 'x')).Succeeded());
        EXPECT_EQ(readBytes(m_log), "old") << "the old file changed before the commit";
        EXPECT_TRUE(file.Commit().Succeeded());
    }
    EXPECT_EQ(readBytes(m_log), "new " + std::string(100 * 1024, 'x'));
    EXPECT_EQ(entriesOf(m_root.path()), std::vector<fs::path>{"Tavelin.log"});
}

TEST_F(Win32FileReplacement, FileNotCommittedIsDiscardedAndTheOldOneStays) {
    for (const bool oldFileThere : {true, false}) {
        SCOPED_TRACE(oldFileThere ? "over an old file" : "where there was none");
        if (oldFileThere)
            test::WriteFile(m_log, "old");
        {
            FileReplacement file(programText(m_log));
            EXPECT_TRUE(file.Write(std::string(100 * 1024, 'n')).Succeeded());
        }
        EXPECT_EQ(entriesOf(m_root.path()),
                  oldFileThere ? std::vector<fs::path>{"Tavelin.log"} : std::vector<fs::path>{});
        if (oldFileThere) {
            EXPECT_EQ(readBytes(m_log), "old");
        }
        fs::remove(m_log);
    }
}

// Windows keeps no file unnamed until it is complete: one asked for so is
// not made at all, and the old file stays as it was.
TEST_F(Win32FileReplacement, UnnamedOnlyMakesNoFile) {
    test::WriteFile(m_log, "old");
    {
        FileReplacement file(programText(m_log), FileReplacement::Naming::UnnamedOnly);
        EXPECT_FALSE(file.Writing());
        EXPECT_EQ(entriesOf(m_root.path()), std::vector<fs::path>{"Tavelin.log"});
        EXPECT_TRUE(file.Commit().Failed());
    }
    EXPECT_EQ(readBytes(m_log), "old");
    EXPECT_EQ(entriesOf(m_root.path()), std::vector<fs::path>{"Tavelin.log"});
}

// A writer ended while it writes, as Task Manager's End Task or a scheduled
// task's time limit ends it, leaves the old file as it was.
TEST_F(Win32FileReplacement, WriterEndedBeforeTheCommitLeavesTheOldFileWhole) {
    test::WriteFile(m_log, "the whole old log\r\n");
    const fs::path ready = m_root.path() / "ready";
    std::wstring commandLine =
        L"replacement-writer.exe \"" + m_log.wstring() + L"\" \"" + ready.wstring() + L"\"";
    const fs::path writer = selfFolder() / L"replacement-writer.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(writer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &started))
        << GetLastError();
    const win32::KernelHandle process(started.hProcess);
    const win32::KernelHandle thread(started.hThread);
    bool written = false;
    for (int waited = 0; waited < 1000 && !written; ++waited) {
        written = fs::exists(ready);
        if (!written && WaitForSingleObject(process.get(), 10) == WAIT_OBJECT_0)
            break;
    }
    ASSERT_TRUE(written) << "the writer did not write";
    TerminateProcess(process.get(), 9);
    WaitForSingleObject(process.get(), INFINITE);
    const std::string after = readBytes(m_log);
    EXPECT_TRUE(after == "the whole old log\r\n") << after.size() << " bytes";
}

// The SIDs that the allowing entries of a file's access list name; Wine keeps
// no access list of its own and makes one from the host file's mode, so only
// whom it grants can be read back, not the order or the protection.
std::vector<std::string> grantedSids(const fs::path& file) {
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
        return {"unreadable"};
    std::vector<std::string> sids;
    for (DWORD index = 0; acl != nullptr && index < acl->AceCount; ++index) {
        void* entry = nullptr;
        GetAce(acl, index, &entry);
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        LPWSTR text = nullptr;
        ConvertSidToStringSidW(&allowed->SidStart, &text);
        sids.push_back(win32::Utf8FromUtf16(text));
        LocalFree(text);
    }
    LocalFree(descriptor);
    return sids;
}

std::string thisUsersSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    const win32::KernelHandle owned(token);
    std::vector<BYTE> information(256);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, information.data(),
                        static_cast<DWORD>(information.size()), &size);
    LPWSTR text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid, &text);
    std::string sid = win32::Utf8FromUtf16(text);
    LocalFree(text);
    return sid;
}

// Under Wine every program runs elevated. A file that Wine made for an
// access list granting its user alone has a host mode that no other user may
// read; one that kept what the folder gives would grant Everyone reading.
TEST_F(Win32FileReplacement, ElevatedRunsFileGrantsItsUserAndTheAdministratorsOnly) {
    ASSERT_TRUE(win32::RunsElevated());
    test::WriteFile(m_log, "old");
    {
        FileReplacement file(programText(m_log));
        EXPECT_TRUE(file.Write("C:\\Users\\bob\\salary-list.xlsx\r\n").Succeeded());
        EXPECT_TRUE(file.Commit().Succeeded());
    }
    const std::vector<std::string> granted = grantedSids(m_log);
    EXPECT_NE(std::find(granted.begin(), granted.end(), thisUsersSid()), granted.end());
    for (const std::string& sid : granted)
        EXPECT_TRUE(sid == thisUsersSid() || sid == "S-1-5-32-544" || sid == "S-1-5-18") << sid;
}

// What Windows itself enforces, and Wine does not keep: the descriptor given
// to the new file, read as it is handed over.
TEST(Win32PrivateFileSecurity, ProtectedListOfItsUserTheAdministratorsAndTheSystem) {
    auto made = win32::PrivateFileSecurity::ForThisUser();
    ASSERT_TRUE(made.Succeeded()) << made.Status().Code();
    SECURITY_ATTRIBUTES* attributes = made.Value()->Attributes();
    EXPECT_EQ(attributes->bInheritHandle, FALSE);
    const PSECURITY_DESCRIPTOR descriptor = attributes->lpSecurityDescriptor;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
    ASSERT_TRUE(present && acl != nullptr);
    EXPECT_FALSE(defaulted);
    std::vector<std::string> sids;
    for (DWORD index = 0; index < acl->AceCount; ++index) {
        void* entry = nullptr;
        ASSERT_TRUE(GetAce(acl, index, &entry));
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(allowed->Header.AceFlags, 0) << "an entry passed on to nothing";
        EXPECT_EQ(allowed->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
        LPWSTR text = nullptr;
        ConvertSidToStringSidW(&allowed->SidStart, &text);
        sids.push_back(win32::Utf8FromUtf16(text));
        LocalFree(text);
    }
    EXPECT_EQ(sids, (std::vector<std::string>{thisUsersSid(), "S-1-5-32-544", "S-1-5-18"}));
}

} // namespace
} // namespace tavelin
