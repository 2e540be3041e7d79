/*
 * Checks the run log's lines and how they are saved. RunLogLines keeps plain lines and file lines;
 * a file line holds an index into a shared file list and becomes text only when read. SaveLogOf
 * writes the lines to a program-syntax path that maps into a scratch folder, one CRLF-ended line
 * each, replacing any old file. A failed save shows only in the window's caption, which
 * RecordingWindow keeps as events.
 */
#include "run/RunLog.h"

#include "LoggedNames.h"
#include "RecordingWindow.h"
#include "RunTestFiles.h"
#include "filelist/StringList.h"
#include "platform/SystemError.h"
#include "support/FileWriting.h"
#include "support/ProgramFolder.h"
#include "support/SystemErrorCodes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;
using test::SaveLogOf;

class RunLog : public ::testing::Test {
protected:
    const test::TempDir scratch;
    // Maps the scratch folder to a program-syntax folder whose text takes a file name directly
    // after it, so Tavelin.log there is scratch/Tavelin.log.
    const test::ProgramFolder folder{scratch.path()};
    // Where the tests save the log, in program syntax.
    const std::string logFilePath = folder.text() + "Tavelin.log";
    // Keeps what the run showed; an empty events list means the save raised nothing.
    test::RecordingWindow window;
};

TEST_F(RunLog, JoinsWithBlankHyphenBlank) {
    RunLogLines log;
    log.AddJoined("Launching defragmenter...", "Waiting...");
    // Empty parts still get the separator, so the line is just " - ".
    log.AddJoined("", "");
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Launching defragmenter... - Waiting...", " - "}));
}

// Lines about files are kept as numbers and made into text when read: the
// text is what the window showed, control characters escaped.
TEST_F(RunLog, FileLinesReadAsTheirTextBesideTextLines) {
    const auto files = std::make_shared<TStringList>();
    files->Add("C:\\a.txt");
    files->Add("C:\\two\r\nlines");
    files->Add("C:\\caf\xc3\xa9");
    RunLogLines log;
    log.Add("Building File List... (takes about five minutes) - Waiting...");
    log.UseFileList(files);
    // With three files listed the count shows as 2. The error line takes its text from
    // SystemErrorText of the code given to AddFileLine.
    log.AddFileLine(0, FileLineKind::NoAction);
    log.AddFileLine(1, FileLineKind::Compressing);
    log.AddFileLine(1, FileLineKind::Error, test::kDiskFullCode);
    log.AddFileLine(2, FileLineKind::Decompressing);
    log.Add("Cancelled...");
    const std::vector<std::string> expected = {
        "Building File List... (takes about five minutes) - Waiting...",
        "(0/2) No Action Necessary... - C:\\a.txt",
        "(1/2) Compressing... - C:\\two<U+000D><U+000A>lines",
        "(1/2) ERROR: " + SystemErrorText(test::kDiskFullCode) + " - C:\\two<U+000D><U+000A>lines",
        "(2/2) Decompressing... - C:\\caf\xc3\xa9",
        "Cancelled...",
    };
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_EQ(log.Count(), expected.size());
    EXPECT_EQ(log.Line(3), expected[3]);

    log.Clear();
    EXPECT_TRUE(log.Empty());
    // After Clear, even index 0 throws std::out_of_range.
    EXPECT_THROW(log.AddFileLine(0, FileLineKind::NoAction), std::out_of_range);
}

TEST_F(RunLog, WritesEachLineWithCrLfAndNothingElse) {
    const std::vector<std::string> lines = {"first - line", "", "Cancelled...",
                                            "caf\xc3\xa9 \xe9 - bytes as they are"};
    SaveLogOf(lines, logFilePath, window);
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"),
              "first - line\r\n\r\nCancelled...\r\ncaf\xc3\xa9 \xe9 - bytes as they are\r\n");
    EXPECT_TRUE(window.events.empty());
}

TEST_F(RunLog, ReplacesTheWholeOldFile) {
    test::WriteFile(scratch.path() / "Tavelin.log", std::string(10000, 'x'));
    SaveLogOf({"short"}, logFilePath, window);
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"), "short\r\n");

    // An empty list leaves a file of zero bytes.
    SaveLogOf({}, logFilePath, window);
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"), "");
    EXPECT_TRUE(window.events.empty());
}

// Names a user may give a file, to forge lines of the log or hide one, that
// every system allows; Linux allows more (see runlog-posix-test).
TEST_F(RunLog, FileNameWithLineBreaksStaysOnOneLineOfItsOwn) {
    // NEL and the Unicode line separator can end a line in some readers, so they are escaped;
    // other non-ASCII text, such as the euro sign, is kept as it is.
    test::ExpectEachNameOnALineOfItsOwn(
        {
            {"next line\xc2\x85here", "next line<U+0085>here"},
            {"line separator\xe2\x80\xa8here", "line separator<U+2028>here"},
            {"caf\xc3\xa9 \xe2\x82\xac plain", "caf\xc3\xa9 \xe2\x82\xac plain"},
        },
        scratch.path(), folder.text());
}

TEST_F(RunLog, UnwritableLocationShowsTheFailureInTheCaptionOnly) {
    fs::create_directory(scratch.path() / "Tavelin.log");
    // Three ways to fail: a missing folder, which must not be created; a directory standing at the
    // log's name, which must survive; and a drive that names nothing.
    const std::string cases[] = {
        folder.text() + "no-such-folder\\Tavelin.log", // folder missing
        logFilePath,                                   // a folder where the file belongs
        test::UnusedDriveText() + "\\Tavelin.log",     // a drive that names nothing
    };
    for (const std::string& path : cases) {
        // The events are cleared for each path, so each path must raise the caption once on its
        // own.
        window.events.clear();
        SaveLogOf({"line"}, path, window);
        EXPECT_EQ(window.events,
                  std::vector<std::string>{"caption=Done.  ERROR SAVING LOG FILE..."})
            << path;
    }
    EXPECT_TRUE(fs::is_directory(scratch.path() / "Tavelin.log"));
    EXPECT_FALSE(fs::exists(scratch.path() / "no-such-folder"));
}

} // namespace
} // namespace tavelin
