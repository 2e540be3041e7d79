/*
 * Tests ShellOpen against a copy of the probe program named defrag.exe in a temporary folder put
 * first on PATH. Environment variables, set for the fixture's life, tell the probe where to write
 * its report and which file to wait for before writing it. A test reads the report once it appears
 * to see the command line the shell passed.
 */
#include "ProbeProgram.h"
#include "platform/Shell.h"
#include "support/FileWriting.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

// The probe, copied under a program's name into a folder put in front of
// PATH, reports how the shell started it once the test has created the
// file "release", so that ShellOpen has to return before it ends.
class Win32ShellOpenTest : public ::testing::Test {
protected:
    Win32ShellOpenTest() {
        fs::create_directory(m_bin);
        fs::copy_file(test::ProbeProgramPath(), m_bin / "defrag.exe");
    }

    const test::TempDir m_root;
    const fs::path m_bin = m_root.path() / "bin";
    const fs::path m_report = m_root.path() / "report.txt";
    const fs::path m_release = m_root.path() / "release";
    // The bin folder comes first so the bare name defrag finds the copy before any other program
    // of that name.
    const test::ScopedEnvironment m_path{L"PATH", m_bin.wstring() + L";" + _wgetenv(L"PATH")};
    const test::ScopedEnvironment m_output{L"TAVELIN_PROBE_OUTPUT", m_report.wstring()};
    const test::ScopedEnvironment m_waitFor{L"TAVELIN_PROBE_RELEASE", m_release.wstring()};
};

TEST_F(Win32ShellOpenTest, FindsABareProgramNameAndHandsOverTheParametersWithoutWaiting) {
    ShellOpen("defrag", "C: -f");
    // The probe waits up to 10 s, 1000 polls of 10 ms, for release, so a report already present
    // means ShellOpen waited for the program to end.
    EXPECT_FALSE(fs::exists(m_report)) << "ShellOpen waited for the program";
    test::WriteFile(m_release, "");
    const std::optional<test::ProbeReport> report = test::WaitForProbeReport(m_report);
    ASSERT_TRUE(report) << "the program did not start";
    // The parameters end the command line unchanged, and the probe parses C: as its first one.
    EXPECT_TRUE(report->commandLine.ends_with("C: -f")) << report->commandLine;
    EXPECT_EQ(report->firstParameter, "C:");
}

TEST_F(Win32ShellOpenTest, ParametersOutsideTheAnsiCodePageArriveUnchanged) {
    // Release exists before the start, so the probe reports at once.
    test::WriteFile(m_release, "");
    // Non-ASCII UTF-8 bytes in a document path, which must come back byte for byte as the probe's
    // first parameter.
    const std::string document =
        "C:\\\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\\Tavelin.log";
    ShellOpen((m_bin / "defrag.exe").string(), document);
    const std::optional<test::ProbeReport> report = test::WaitForProbeReport(m_report);
    ASSERT_TRUE(report) << "the program did not start";
    EXPECT_EQ(report->firstParameter, document);
}

TEST_F(Win32ShellOpenTest, AProgramThatCannotStartGoesUnreported) {
    // A missing program, an empty name and a missing file all return without throwing.
    EXPECT_NO_THROW(ShellOpen("tavelin-no-such-program", "x"));
    EXPECT_NO_THROW(ShellOpen("", ""));
    EXPECT_NO_THROW(ShellOpen((m_root.path() / "missing.exe").string(), "x"));
}

} // namespace
} // namespace tavelin
