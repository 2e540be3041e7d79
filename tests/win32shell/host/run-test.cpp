// Runs of Tavelin.exe under Wine started, stopped and ended as a user does,
// over files in the prefix's drive C:. Wine compresses nothing: every change
// of compression fails with error 50, Wine's "Request not supported".
#include "HostProcess.h"
#include "TavelinUnderWine.h"
#include "WindowProbe.h"
#include "WineTools.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

namespace tavelin::test {
namespace {

namespace fs = std::filesystem;

constexpr char kBuilding[] = "Building File List... (takes about five minutes) - Waiting...";

// A file of the size (sparse, so that large ones cost no disk) last written
// the given number of days ago.
void writeAgedFile(const fs::path& path, std::uintmax_t size, int daysAgo) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "x";
    fs::resize_file(path, size);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * daysAgo));
}

// The parameters that the program was started with: its command line without
// the program itself.
std::string parametersOf(const std::string& commandLine) {
    std::size_t end = 0;
    if (commandLine.starts_with('"'))
        end = commandLine.find('"', 1) + 1;
    else
        end = commandLine.find(' ');
    const std::size_t start = commandLine.find_first_not_of(' ', end);
    return start == std::string::npos ? "" : commandLine.substr(start);
}

class Run : public UnderWineTest {
protected:
    std::string pathOf(const fs::path& file) { return WindowsPathOf(file); }

    // Types the path of the folder with a wildcard and clicks Go.
    void goOver(TavelinUnderWine& tavelin, const WindowView& main, const fs::path& folder) {
        tavelin.TypeInto(main, "ePath", WindowsPathOf(folder) + "\\*");
        tavelin.Click(main, "bGo");
    }

    // Many old files large enough that each is shown before its change, so
    // that the pass goes on for some seconds.
    void writeManyLargeOldFiles(int count) {
        for (int i = 0; i < count; ++i)
            writeAgedFile(m_data / ("file" + std::to_string(i) + ".dat"), 2'100'000, 200);
    }

    TestFolder m_folder;
    const fs::path m_data = m_folder.Path() / "data";
};

TEST_F(Run, GoOverOldAndYoungFilesLogsEachStepAndStartsTheDefragmenter) {
    writeAgedFile(m_data / "old.txt", 1000, 200);
    writeAgedFile(m_data / "sub" / "young.txt", 1000, 1);
    TavelinUnderWine tavelin(m_folder);
    goOver(tavelin, tavelin.Main(), m_data);
    const WindowView done = tavelin.Main(kDoneCaption);

    const std::string summary = "Files Checked:2  Comp'd:0MB  Decomp'd:0MB   N/A:0MB";
    const std::vector<std::string> expected = {
        kBuilding,
        "(0/1) Compressing... - " + pathOf(m_data / "old.txt"),
        "(0/1) ERROR: Request not supported - " + pathOf(m_data / "old.txt"),
        "(1/1) No Action Necessary... - " + pathOf(m_data / "sub" / "young.txt"),
        "Launching defragmenter... - Waiting...",
        "Percent of Files Compressed: 0%",
        std::string(kDoneCaption) + " - " + summary,
    };
    EXPECT_EQ(m_folder.LogLines(), expected);
    EXPECT_TRUE(
        WaitUntil([&] { return m_folder.Starts("defrag").size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(parametersOf(m_folder.Starts("defrag").at(0)), "C: -f");

    EXPECT_EQ(done.WithText(summary).box.left, 8);
    EXPECT_EQ(done.WithText("Percent of Files Compressed: 0%").box.left, 180);
    for (const ControlView& control : done.controls)
        EXPECT_TRUE(control.enabled) << control.text;
    EXPECT_EQ(done.WithText("Go").box, ControlPlace("bGo"));
}

TEST_F(Run, ViewLogOpensTheLogInNotepadAndBeforeAnyRunShowsWhyNot) {
    fs::create_directories(m_data);
    TavelinUnderWine tavelin(m_folder);
    const WindowView main = tavelin.Main();
    tavelin.Click(main, "bViewLog");
    const ErrorBox box = CloseErrorBox();
    EXPECT_EQ(box.text, "You must run Tavelin before a log file will be available.");
    EXPECT_TRUE(m_folder.Starts("notepad").empty());

    goOver(tavelin, main, m_data);
    tavelin.Main(kDoneCaption);
    tavelin.Click(main, "bViewLog");
    const WindowView opening = tavelin.Main("Opening log file...");
    EXPECT_EQ(opening.WithText("Waiting...").box.left, 8);
    ASSERT_TRUE(WaitUntil([&] { return m_folder.Starts("notepad").size() == 1; },
                          std::chrono::seconds(10)));
    EXPECT_EQ(parametersOf(m_folder.Starts("notepad").at(0)), pathOf(m_folder.Log()));
}

// The file in hand when Stop is clicked finishes its step; the log ends with
// the lines of the files started, "Cancelled...", the percentage and "Done.".
TEST_F(Run, StopDuringThePassEndsTheRunAfterTheFileInHand) {
    const int count = 3000;
    writeManyLargeOldFiles(count);
    TavelinUnderWine tavelin(m_folder);
    const WindowView main = tavelin.Main();
    goOver(tavelin, main, m_data);
    ASSERT_TRUE(WaitForCaptionMatching("^\\([0-9]+/2999\\) Compressing", std::chrono::seconds(60)));
    tavelin.Click(main, "bGo");
    tavelin.Main(kDoneCaption);

    const std::vector<std::string> log = m_folder.LogLines();
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log.front(), kBuilding);
    const std::size_t fileLines = log.size() - 4;
    ASSERT_EQ(fileLines % 2, 0u);
    EXPECT_LT(fileLines, 2u * count) << "the pass was not stopped";
    for (std::size_t line = 1; line <= fileLines; line += 2) {
        const std::string numbering = "(" + std::to_string(line / 2) + "/2999) ";
        EXPECT_TRUE(log[line].starts_with(numbering + "Compressing... - ")) << log[line];
        EXPECT_TRUE(log[line + 1].starts_with(numbering + "ERROR: Request not supported - "))
            << log[line + 1];
    }
    EXPECT_EQ(log[fileLines + 1], "Cancelled...");
    EXPECT_EQ(log[fileLines + 2], "Percent of Files Compressed: 0%");
    EXPECT_TRUE(log[fileLines + 3].starts_with(std::string(kDoneCaption) + " - Files Checked:"));
    EXPECT_TRUE(m_folder.Starts("defrag").empty());
}

// The close box asks the program to end; the run goes on to its end, saves
// its log, and then the program ends with exit code 0.
TEST_F(Run, CloseBoxDuringARunEndsTheProgramOnceTheRunIsDone) {
    writeManyLargeOldFiles(1000);
    TavelinUnderWine tavelin(m_folder);
    const WindowView main = tavelin.Main();
    goOver(tavelin, main, m_data);
    ASSERT_TRUE(WaitForCaptionMatching("^\\([0-9]+/999\\) Compressing", std::chrono::seconds(60)));
    ClickCloseBox(main);
    EXPECT_EQ(tavelin.WaitForExit(), 0);

    const std::vector<std::string> log = m_folder.LogLines();
    ASSERT_GE(log.size(), 4u);
    EXPECT_TRUE(log[log.size() - 4].starts_with("(999/999) ERROR: ")) << log[log.size() - 4];
    EXPECT_EQ(log[log.size() - 3], "Launching defragmenter... - Waiting...");
    EXPECT_TRUE(log.back().starts_with(std::string(kDoneCaption) + " - Files Checked:1000 "));
}

// A click on Stop that reaches the program while its run is busy at its end
// waits in the queue; it must not start a second run once the first is over.
TEST_F(Run, AStopClickQueuedAtTheRunsEndStartsNoSecondRun) {
    writeAgedFile(m_data / "old.txt", 1000, 200);
    bool queued = false;
    for (int attempt = 0; attempt < 5 && !queued; ++attempt) {
        const TestFolder folder;
        fs::copy(m_data, folder.Path() / "data");
        TavelinUnderWine tavelin(folder);
        const WindowView main = tavelin.Main();
        tavelin.TypeInto(main, "ePath", WindowsPathOf(folder.Path() / "data") + "\\*");
        HostProcess clicker({"wine", TestTool("window-probe").string(), "post-click-at",
                             kMainCaption, "Launching defragmenter...", "Stop"});
        ASSERT_TRUE(WaitUntil([&] { return clicker.Output().starts_with("ready"); },
                              std::chrono::seconds(30)));
        tavelin.Click(main, "bGo");
        ASSERT_EQ(clicker.WaitForExit(std::chrono::seconds(60)), 0);
        queued = clicker.Output().find("queued") != std::string::npos;
        tavelin.Main(kDoneCaption);
        if (!queued)
            continue;
        // A click posted now is handled after the queued one, in the order
        // of the queue: once it has turned the check box over, a second run
        // would have started.
        const std::string defrag = "Defragment After Running";
        const bool defragChecked = ViewWindow(kDoneCaption)->WithText(defrag).checked;
        PostClick(kDoneCaption, defrag);
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::optional<WindowView> view = ViewWindow(kDoneCaption);
                return view && view->WithText(defrag).checked != defragChecked;
            },
            std::chrono::seconds(30)))
            << "the click behind the queued one was never handled";
        const WindowView after = *ViewWindow(kDoneCaption);
        EXPECT_EQ(after.WithText("Go").box, ControlPlace("bGo"));
        for (const ControlView& control : after.controls)
            EXPECT_TRUE(control.enabled) << control.text;
        const std::vector<std::string> log = folder.LogLines();
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string(kBuilding)), 1);
        EXPECT_EQ(folder.Starts("defrag").size(), 1u);
    }
    EXPECT_TRUE(queued) << "no click could be queued while the run was busy at its end";
}

} // namespace
} // namespace tavelin::test
