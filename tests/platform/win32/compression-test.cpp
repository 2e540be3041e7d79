/*
 * Tests NtfsSetFileCompression in two ways. CompressionCallsDouble replaces
 * win32::g_compressionCalls with recorders that log each call's name and arguments into the global
 * g_calls and fail when a test scripts an error, so the order reopen, same-file check,
 * DeviceIoControl, close can be checked exactly. RealFileCompression runs the call on a real file
 * and checks the system's error code, the stored last error and the exception text. It also checks
 * that the file's bytes, attributes, write time and the count of open handles are left as they
 * were.
 */
#include "platform/Compression.h"
#include "platform/Errors.h"
#include "platform/FileAttributes.h"
#include "platform/SystemError.h"
#include "platform/win32/CompressionCalls.h"
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/Utf16.h"
#include "support/FileWriting.h"
#include "support/ProcessProbe.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <windows.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

// Last system error expected after a folder is refused, before any recorded call is made.
constexpr DWORD kDirectoryNotSupported = 336;

// What the compression asked of the system, recorded by the calls below,
// which answer as a test scripts them.
struct RecordedCalls {
    // Names of the calls in the order made; tests compare it whole, so an extra or missing call
    // fails.
    std::vector<std::string> sequence;
    // Handle passed to ReOpenFile, later compared by recordSameFile.
    HANDLE original = nullptr;
    DWORD access = 0;
    DWORD sharing = 0;
    DWORD flags = 0;
    HANDLE controlledHandle = nullptr;
    DWORD controlCode = 0;
    std::vector<BYTE> input;
    bool outputGiven = false;
    DWORD outputBytes = 0;
    bool bytesReturnedGiven = false;
    bool overlappedGiven = false;
    // Must equal kOpenedHandle for the handle that ReOpenFile returned to count as released.
    HANDLE closedHandle = nullptr;

    // The scripted answers: 0 lets the call succeed.
    DWORD openError = 0;
    DWORD controlError = 0;
    // What GetLastError answers, set by each call as the system would.
    DWORD lastError = 0;
};

// Global because the recorders are plain function pointers that carry no captured state; each
// fixture resets it.
RecordedCalls g_calls;
// Made-up value returned by the ReOpenFile recorder; tests check that it reaches DeviceIoControl
// and CloseHandle.
const HANDLE kOpenedHandle = reinterpret_cast<HANDLE>(0x4711);

HANDLE WINAPI recordReOpenFile(HANDLE original, DWORD access, DWORD sharing, DWORD flags) {
    g_calls.sequence.push_back("ReOpenFile");
    g_calls.original = original;
    g_calls.access = access;
    g_calls.sharing = sharing;
    g_calls.flags = flags;
    // On a scripted failure the code goes to lastError, as the system would set it, and
    // INVALID_HANDLE_VALUE signals the failure.
    if (g_calls.openError != 0) {
        g_calls.lastError = g_calls.openError;
        return INVALID_HANDLE_VALUE;
    }
    return kOpenedHandle;
}

// The reopened handle stands for the checked file it was opened from.
bool recordSameFile(HANDLE reopened, HANDLE original) {
    g_calls.sequence.push_back("SameFile");
    // Accepts only the pair the recorders produced, so any other reopened handle or a different
    // original counts as another file.
    return reopened == kOpenedHandle && original == g_calls.original;
}

BOOL WINAPI recordDeviceIoControl(HANDLE device, DWORD controlCode, LPVOID input, DWORD inputBytes,
                                  LPVOID output, DWORD outputBytes, LPDWORD bytesReturned,
                                  LPOVERLAPPED overlapped) {
    g_calls.sequence.push_back("DeviceIoControl");
    g_calls.controlledHandle = device;
    g_calls.controlCode = controlCode;
    // The input bytes are copied so the format code can be compared after the call returns.
    const auto* bytes = static_cast<const BYTE*>(input);
    g_calls.input.assign(bytes, bytes + inputBytes);
    g_calls.outputGiven = output != nullptr;
    g_calls.outputBytes = outputBytes;
    g_calls.bytesReturnedGiven = bytesReturned != nullptr;
    g_calls.overlappedGiven = overlapped != nullptr;
    if (g_calls.controlError != 0) {
        g_calls.lastError = g_calls.controlError;
        return FALSE;
    }
    return TRUE;
}

// Succeeds and clears the last error, so that a code read only after the
// close would be lost.
BOOL WINAPI recordCloseHandle(HANDLE handle) {
    g_calls.sequence.push_back("CloseHandle");
    g_calls.closedHandle = handle;
    g_calls.lastError = 0;
    return TRUE;
}

// Logged too, so the sequence shows whether the code was read before or after CloseHandle.
DWORD WINAPI recordGetLastError() {
    g_calls.sequence.push_back("GetLastError");
    return g_calls.lastError;
}

// Puts the recording calls in the place of the system's for one test.
class CompressionCallsDouble : public ::testing::Test {
protected:
    CompressionCallsDouble() {
        test::WriteFile(m_root.path() / L"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1.txt", "data");
        // Clears any state left by an earlier test before the recorders are installed.
        g_calls = {};
        win32::g_compressionCalls = {recordReOpenFile, recordSameFile, recordDeviceIoControl,
                                     recordCloseHandle, recordGetLastError};
    }
    ~CompressionCallsDouble() override {
        // Puts the real calls back so that later tests in the process reach the system.
        win32::g_compressionCalls = win32::SystemCompressionCalls();
    }

    // A real file, which the compression opens and checks before it asks
    // for its data.
    const test::TempDir m_root;
    const test::ProgramFolder m_folder{m_root.path()};
    const std::string m_fileName =
        m_folder.text() + "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1.txt";
};

using Sequence = std::vector<std::string>;

TEST_F(CompressionCallsDouble,
       OpensTheCheckedFileAgainForReadingAndWritingSharingReadAndSendsTheTwoByteFormat) {
    // Each state must reach DeviceIoControl as a two-byte little-endian code: None 0, Default 1,
    // Lznt1 2.
    const struct {
        CompressionState state;
        std::vector<BYTE> formatCode;
    } cases[] = {
        {CompressionState::None, {0, 0}},
        {CompressionState::Default, {1, 0}},
        {CompressionState::Lznt1, {2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        // Reset per case so each case's sequence and arguments stand alone.
        g_calls = {};
        NtfsSetFileCompression(m_fileName, c.state);
        EXPECT_EQ(g_calls.sequence,
                  (Sequence{"ReOpenFile", "SameFile", "DeviceIoControl", "CloseHandle"}));
        // The compression opened the file itself first; the handle it passes on must be a valid
        // one.
        EXPECT_NE(g_calls.original, nullptr);
        EXPECT_NE(g_calls.original, INVALID_HANDLE_VALUE);
        EXPECT_EQ(g_calls.access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
        EXPECT_EQ(g_calls.sharing, static_cast<DWORD>(FILE_SHARE_READ));
        // This flag makes a link be opened as itself rather than followed.
        EXPECT_EQ(g_calls.flags, static_cast<DWORD>(FILE_FLAG_OPEN_REPARSE_POINT));
        EXPECT_EQ(g_calls.controlledHandle, kOpenedHandle);
        EXPECT_EQ(g_calls.controlCode, 0x9C040u);
        EXPECT_EQ(g_calls.input, c.formatCode);
        EXPECT_FALSE(g_calls.outputGiven);
        EXPECT_EQ(g_calls.outputBytes, 0u);
        EXPECT_TRUE(g_calls.bytesReturnedGiven);
        EXPECT_FALSE(g_calls.overlappedGiven);
        EXPECT_EQ(g_calls.closedHandle, kOpenedHandle);
    }
}

TEST_F(CompressionCallsDouble, FailedControlStillClosesAndKeepsItsCode) {
    // Scripted before the call; the fixture's constructor has already reset g_calls.
    g_calls.controlError = ERROR_NOT_SUPPORTED;
    // Zeroed so that the check at the end proves the call itself stored the code.
    SetLastSystemError(0);
    try {
        NtfsSetFileCompression(m_fileName, CompressionState::Default);
        ADD_FAILURE() << "no error";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.ErrorCode(), static_cast<std::uint32_t>(ERROR_NOT_SUPPORTED));
    }
    // GetLastError comes before CloseHandle; since recordCloseHandle clears lastError, reading it
    // after the close would report 0 instead of ERROR_NOT_SUPPORTED.
    EXPECT_EQ(g_calls.sequence, (Sequence{"ReOpenFile", "SameFile", "DeviceIoControl",
                                          "GetLastError", "CloseHandle"}));
    EXPECT_EQ(g_calls.closedHandle, kOpenedHandle);
    EXPECT_EQ(LastSystemError(), static_cast<std::uint32_t>(ERROR_NOT_SUPPORTED));
}

TEST_F(CompressionCallsDouble, FailedOpenClosesNothingAndKeepsItsCode) {
    g_calls.openError = ERROR_ACCESS_DENIED;
    SetLastSystemError(0);
    EXPECT_THROW(NtfsSetFileCompression(m_fileName, CompressionState::Default), EOSError);
    // There is no CloseHandle, as no handle was obtained; the code is read straight after the
    // failed reopen.
    EXPECT_EQ(g_calls.sequence, (Sequence{"ReOpenFile", "GetLastError"}));
    EXPECT_EQ(LastSystemError(), static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
}

TEST_F(CompressionCallsDouble, FolderOrAZeroCharacterOpensNothing) {
    try {
        // A folder is refused with EJclInvalidArgument and a fixed message before any recorded
        // call.
        NtfsSetFileCompression(m_folder.text(), CompressionState::Default);
        ADD_FAILURE() << "no error";
    } catch (const EJclInvalidArgument& error) {
        EXPECT_STREQ(error.what(), "NtfsSetFileCompression: Invalid argument <FileName>");
    }
    EXPECT_EQ(LastSystemError(), kDirectoryNotSupported);

    try {
        // Six bytes with a NUL at index 4; the name is refused as a whole with ERROR_INVALID_NAME.
        NtfsSetFileCompression(std::string("C:\\a\0b", 6), CompressionState::Default);
        ADD_FAILURE() << "no error";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.ErrorCode(), static_cast<std::uint32_t>(ERROR_INVALID_NAME));
    }
    EXPECT_EQ(LastSystemError(), static_cast<std::uint32_t>(ERROR_INVALID_NAME));
    // Checked once for both calls: neither of them reached any recorder.
    EXPECT_TRUE(g_calls.sequence.empty());
}

std::string bytesOf(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    // Reads the whole file as raw bytes.
    return {std::istreambuf_iterator<char>(stream), {}};
}

FILETIME lastWriteOf(const fs::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
    return data.ftLastWriteTime;
}

// A file on a real volume, and what it must keep whatever the call does.
class RealFileCompression : public ::testing::Test {
protected:
    // Records the file's attributes and write time just after writing, as the baseline that
    // expectRefused compares against.
    RealFileCompression() {
        test::WriteFile(m_file, m_bytes);
        m_attributes = GetFileAttributesW(m_file.c_str());
        m_written = lastWriteOf(m_file);
    }

    // Fails the test unless the call raised EOSError with the code, kept it
    // as the last error and left the file as it was, and not open.
    void expectRefused(CompressionState state, DWORD code) {
        SetLastSystemError(0);
        // The count is taken before the call; an equal count afterwards means no handle was left
        // open on the failure path.
        const std::size_t handlesBefore = test::OpenDescriptorCount();
        try {
            NtfsSetFileCompression(m_path, state);
            ADD_FAILURE() << "no error";
        } catch (const EOSError& error) {
            EXPECT_EQ(error.ErrorCode(), code);
            // The text must be "System Error.  Code: N." with two spaces, then a newline, then the
            // system's text for the same N.
            EXPECT_EQ(error.what(), "System Error.  Code: " + std::to_string(code) + ".\n" +
                                        SystemErrorText(code));
        }
        EXPECT_EQ(LastSystemError(), code);
        EXPECT_EQ(test::OpenDescriptorCount(), handlesBefore);
        EXPECT_EQ(bytesOf(m_file), m_bytes);
        EXPECT_EQ(GetFileAttributesW(m_file.c_str()), m_attributes);
        const FILETIME written = lastWriteOf(m_file);
        // CompareFileTime returns 0 only for equal times, so any write to the file would fail
        // this.
        EXPECT_EQ(CompareFileTime(&m_written, &written), 0);
    }

    const test::TempDir m_root;
    const test::ProgramFolder m_folder{m_root.path()};
    const fs::path m_file = m_root.path() / "data.txt";
    const std::string m_path = m_folder.text() + "data.txt";
    // 100003 bytes, 100000 'a' and then "end", so a change anywhere, the tail included, shows in
    // the comparison.
    const std::string m_bytes = std::string(100000, 'a') + "end";
    DWORD m_attributes = 0;
    FILETIME m_written{};
};

// Wine implements no compression: it answers every file with "not supported".
TEST_F(RealFileCompression, VolumeWithoutCompressionRefusesEveryFileWithNotSupported) {
    for (const CompressionState state :
         {CompressionState::Default, CompressionState::None, CompressionState::Lznt1}) {
        SCOPED_TRACE(static_cast<int>(state));
        expectRefused(state, ERROR_NOT_SUPPORTED);
        // Nothing holds the file open any more: no sharing at all is granted.
        const win32::KernelHandle alone(CreateFileW(m_file.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                    nullptr, OPEN_EXISTING, 0, nullptr));
        // Sharing mode 0 succeeds only while no other handle to the file is open, so this proves
        // that the call closed what it opened.
        EXPECT_TRUE(alone);
    }
}

TEST_F(RealFileCompression, FileOpenElsewhereForWritingIsASharingViolation) {
    // This handle writes and shares only reading, so the compression's request for read and write
    // access cannot be granted.
    const win32::KernelHandle writer(CreateFileW(m_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                 nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    expectRefused(CompressionState::Default, ERROR_SHARING_VIOLATION);
}

TEST_F(RealFileCompression, MissingFileOrFolderIsNotFound) {
    for (const auto& [path, code] :
         {std::pair{m_folder.text() + "missing.txt", ERROR_FILE_NOT_FOUND},
          std::pair{m_folder.text() + "missing\\a.txt", ERROR_PATH_NOT_FOUND}}) {
        // Reset on each pass so that the later check reflects only this path's call.
        SetLastSystemError(0);
        try {
            NtfsSetFileCompression(path, CompressionState::Default);
            ADD_FAILURE() << "no error for " << path;
        } catch (const EOSError& error) {
            EXPECT_EQ(error.ErrorCode(), static_cast<std::uint32_t>(code)) << path;
        }
        EXPECT_EQ(LastSystemError(), static_cast<std::uint32_t>(code)) << path;
    }
}

// Windows refuses to open a read-only file for writing; Wine does so only
// for a user without root's rights, so this runs as such a user.
TEST_F(RealFileCompression, UnprivilegedReadOnlyFileIsAccessDenied) {
    ASSERT_TRUE(SetFileAttributesW(m_file.c_str(), FILE_ATTRIBUTE_READONLY));
    // Read again so that expectRefused compares against the word that now holds the read-only
    // flag.
    m_attributes = GetFileAttributesW(m_file.c_str());
    expectRefused(CompressionState::Default, ERROR_ACCESS_DENIED);
    // The refused call must not have taken the read-only flag off.
    EXPECT_TRUE(GetFileAttributesW(m_file.c_str()) & FILE_ATTRIBUTE_READONLY);
}

} // namespace
} // namespace tavelin
