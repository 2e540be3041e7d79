/*
 * Checks that ExeDir gives the running program's folder in UTF-8, ending in a backslash, even when
 * that folder's name holds characters that no ANSI code page has. It also checks that
 * CommandLineParameter gives an empty string below index one. The second test copies the probe
 * program into such a folder and starts it. It then reads back the folder and the first parameter
 * that the probe writes to the file named by TAVELIN_PROBE_OUTPUT.
 */
#include "ProbeProgram.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/win32/CommandLineParameter.h"
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/Utf16.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

TEST(Win32ExeDir, IsTheExecutablesFolderWithItsBackslash) {
    const std::string exeDir = ExeDir();
    EXPECT_EQ(exeDir,
              win32::Utf8FromUtf16(test::ProbeProgramPath().parent_path().wstring()) + "\\");
    EXPECT_TRUE(IsExistingDirectory(exeDir));
}

// The probe, copied into a folder whose name lies outside every ANSI code
// page, reports its folder and its first parameter. (Neither Windows nor
// Wine starts a program whose path is longer than MAX_PATH.)
TEST(Win32ExeDir, FolderOutsideTheAnsiCodePageAndTheCommandLinesFirstParameter) {
    const test::TempDir root;
    const fs::path folder = root.path() / L"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \u65e5\u672c";
    fs::create_directory(folder);
    const fs::path program = folder / L"probe.exe";
    fs::copy_file(test::ProbeProgramPath(), program);

    const fs::path report = root.path() / "report.txt";
    // CreateProcessW is given no environment block, so the child inherits this variable and knows
    // where to write its report.
    const test::ScopedEnvironment output(L"TAVELIN_PROBE_OUTPUT", report.wstring());
    // Kept writable because CreateProcessW may modify the command-line buffer. The quoted
    // parameter must come back as one parameter, without its quotes.
    std::wstring commandLine = L"probe.exe \"/autorun now\" x";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &started))
        << GetLastError();
    const win32::KernelHandle process(started.hProcess);
    const win32::KernelHandle thread(started.hThread);

    const std::optional<test::ProbeReport> lines = test::WaitForProbeReport(report);
    ASSERT_TRUE(lines) << "the probe did not report";
    EXPECT_EQ(lines->exeDir, win32::Utf8FromUtf16(folder.wstring()) + "\\");
    EXPECT_EQ(lines->firstParameter, "/autorun now");
    // Lets the probe end, for up to ten seconds, before the temporary folder holding its copy is
    // removed.
    WaitForSingleObject(process.get(), 10000);
}

TEST(Win32CommandLineParameter, BelowOneIsEmpty) {
    EXPECT_EQ(win32::CommandLineParameter(0), "");
    EXPECT_EQ(win32::CommandLineParameter(-1), "");
}

} // namespace
} // namespace tavelin
