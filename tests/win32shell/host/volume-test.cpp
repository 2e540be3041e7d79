// Tavelin.exe as built on Wine's drives, which report no compression, as FAT,
// exFAT and ReFS volumes do: a run that would compress or decompress is
// refused once, before anything is listed.
#include "HostProcess.h"
#include "TavelinUnderWine.h"
#include "WindowProbe.h"
#include "WineTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavelin::test {
namespace {

namespace fs = std::filesystem;

// Text of the one error box; an unattended run logs it followed by " - " and the path it checked.
constexpr char kVolumeError[] = "The volume of this path cannot compress files.  Please choose a "
                                "folder on an NTFS volume.";

class Volume : public UnderWineTest {};

// Go over a folder on Wine's drive: the box is closed, and then the main window is back as before
// the click, with Go in its place and every control enabled, no log file written and no start of
// defrag recorded.
TEST_F(Volume, TheWindowShowsOneErrorBoxAndRunsNothing) {
    const TestFolder folder;
    fs::create_directories(folder.Path() / "data");
    std::ofstream(folder.Path() / "data" / "old.txt") << "x";
    TavelinUnderWine tavelin(folder);
    const WindowView main = tavelin.Main();
    tavelin.TypeInto(main, "ePath", WindowsPathOf(folder.Path() / "data") + "\\*");
    tavelin.Click(main, "bGo");
    const ErrorBox box = CloseErrorBox();
    EXPECT_EQ(box.text, kVolumeError);
    const WindowView after = tavelin.Main();
    EXPECT_EQ(after.WithText("Go").box, ControlPlace("bGo"));
    for (const ControlView& control : after.controls)
        EXPECT_TRUE(control.enabled) << control.text;
    EXPECT_FALSE(fs::exists(folder.Log()));
    EXPECT_TRUE(folder.Starts("defrag").empty());
}

TEST_F(Volume, AnUnattendedRunLogsOneLineAndExitsWithOne) {
    const TestFolder folder;
    std::map<std::string, std::string> environment = folder.Environment();
    // /autorun with no path given; the expected log line shows the run then checks C:\*.
    environment["TAVELIN_COMMAND_LINE"] = "Tavelin.exe /autorun";
    HostProcess starter({"wine", TestTool("exact-start").string(), WindowsPathOf(folder.Exe())},
                        environment, folder.Path());
    // The starter's own exit code must be 0; the exit code of Tavelin.exe is read from the
    // starter's output, where 1 marks the refusal.
    ASSERT_EQ(starter.WaitForExit(std::chrono::seconds(120)), 0) << starter.Output();
    EXPECT_NE(starter.Output().find("exit code 1\r\n"), std::string::npos) << starter.Output();
    EXPECT_EQ(folder.LogLines(), std::vector<std::string>{std::string(kVolumeError) + " - C:\\*"});
    EXPECT_TRUE(folder.Starts("defrag").empty());
}

} // namespace
} // namespace tavelin::test
