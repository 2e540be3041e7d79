#pragma once

#include "HostProcess.h"
#include "WindowProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavelin::test {

// The main window's caption at start and its controls' places in the client
// area, where a user clicks them.
inline constexpr char kMainCaption[] = "Quorvel - Tavelin v1.04";
inline constexpr char kHelpCaption[] = "Tavelin - Help";
inline constexpr char kErrorCaption[] = "Tavelin - Error";
inline constexpr char kDoneCaption[] = "Done.  Log file saved to Tavelin.log.";
Box ControlPlace(const std::string& name);

// A folder of its own on the prefix's drive C: holding a copy of Tavelin.exe
// (so that its log is the test's own) and, as defrag.exe and notepad.exe
// beside it, where the shell finds them first, the recording program. It is
// removed with everything in it at the end.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path Exe() const { return m_path / "Tavelin.exe"; }
    std::filesystem::path Log() const { return m_path / "Tavelin.log"; }
    // The command lines with which Tavelin started the program ("defrag",
    // "notepad"), one a start.
    std::vector<std::string> Starts(const std::string& program) const;
    // The log's lines, split at CR LF; empty when there is no log.
    std::vector<std::string> LogLines() const;
    // The environment that lets the recording program write here.
    std::map<std::string, std::string> Environment() const;

private:
    std::filesystem::path m_path;
};

// Tavelin.exe of a test folder, started under Wine with the parameters. It
// is ended when the object ends, if it has not ended by then.
class TavelinUnderWine {
public:
    explicit TavelinUnderWine(const TestFolder& folder,
                              const std::vector<std::string>& parameters = {});

    // The main window once it is shown, under the caption it has now.
    WindowView Main(const std::string& caption = kMainCaption) const;
    // Clicks the control of the main window by its name, as a user does.
    void Click(const WindowView& main, const std::string& control) const;
    // Clicks into the edit, selects what it holds and types the text over it.
    void TypeInto(const WindowView& main, const std::string& edit, const std::string& text) const;

    std::optional<int> WaitForExit() { return m_process.WaitForExit(std::chrono::seconds(120)); }
    bool Running() { return m_process.Running(); }
    // Kills the program where it stands, as End Task's last resort or a
    // power loss would end it.
    void Kill() { m_process.Kill(); }

private:
    HostProcess m_process;
};

// Clicks the close box of the window, as a user does.
void ClickCloseBox(const WindowView& window);

// An error box of the program: its text, and its OK button clicked by a user.
struct ErrorBox {
    std::string text;
    int buttons = 0;
};
// Waits for the error box, reads it and closes it with a click on OK.
ErrorBox CloseErrorBox();

} // namespace tavelin::test

namespace tavelin::test {

// The tests of this program need the X display and the Wine prefix that
// scripts/test.sh windows makes; without them they are skipped, or fail
// where CI is set.
class UnderWineTest : public ::testing::Test {
protected:
    void SetUp() override;
};

} // namespace tavelin::test
