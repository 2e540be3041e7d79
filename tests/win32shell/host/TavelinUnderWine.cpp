/*
 * Builds a test folder on the Wine prefix's drive C holding a copy of Tavelin.exe and, under two
 * names, the recording program. TavelinUnderWine runs that copy under wine, with the folder as its
 * working folder and an environment variable naming it. The window is driven through fixed
 * client-area positions from ControlPlace, turned into screen points with the window geometry that
 * WaitForWindow returns. Error boxes are read and closed through the probe's list of controls.
 * UnderWineTest skips or fails its tests before they run when the needed environment is missing.
 */
#include "TavelinUnderWine.h"

#include "WineTools.h"
#include "XInput.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>

namespace tavelin::test {

// Each control name maps to a box in client-area coordinates; at() throws std::out_of_range for a
// name not in the table.
Box ControlPlace(const std::string& name) {
    static const std::map<std::string, Box> places = {
        {"lStatus", {8, 8, 48, 13}},        {"ePath", {40, 27, 317, 21}},
        {"bViewLog", {198, 58, 75, 20}},    {"bGo", {279, 58, 78, 20}},
        {"eDays", {8, 75, 41, 21}},         {"bHelp", {279, 81, 78, 20}},
        {"cDoCompress", {8, 103, 349, 17}}, {"cDoDecompress", {8, 120, 361, 17}},
        {"cDoDefrag", {8, 137, 154, 17}},   {"pProgress", {8, 205, 349, 17}},
    };
    return places.at(name);
}

TestFolder::TestFolder() {
    // mkdtemp creates the folder with XXXXXX replaced. The folder lies under drive C so the
    // Windows side can reach it.
    std::string pattern = (DriveC() / "tavelin-gui.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    m_path = pattern;
    // The folder was just created and is empty, so none of the copies meets an existing file.
    std::filesystem::copy_file(TavelinExe(), Exe());
    std::filesystem::copy_file(TestTool("recording-program"), m_path / "defrag.exe");
    std::filesystem::copy_file(TestTool("recording-program"), m_path / "notepad.exe");
}

TestFolder::~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> TestFolder::Starts(const std::string& program) const {
    std::vector<std::string> lines;
    // Reads <program>.txt line by line; a missing file gives an empty list because the first
    // getline already fails.
    std::ifstream file(m_path / (program + ".txt"));
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> TestFolder::LogLines() const {
    std::ifstream file(Log(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(file), {});
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only CR LF ends a line, and a bare LF stays inside it. For example, "a\r\nb\r\nc" gives "a",
    // "b" and "<unterminated> c".
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    if (start != bytes.size())
        lines.push_back("<unterminated> " + bytes.substr(start));
    return lines;
}

std::map<std::string, std::string> TestFolder::Environment() const {
    // The variable carries the folder's Windows path, which is the form a program under Wine can
    // use.
    return {{"TAVELIN_RECORDINGS", WindowsPathOf(m_path)}};
}

namespace {

std::vector<std::string> wineCommand(const TestFolder& folder,
                                     const std::vector<std::string>& parameters) {
    // wine receives the Windows path of the copied exe, followed by the parameters in their given
    // order.
    std::vector<std::string> command = {"wine", WindowsPathOf(folder.Exe())};
    command.insert(command.end(), parameters.begin(), parameters.end());
    return command;
}

} // namespace

TavelinUnderWine::TavelinUnderWine(const TestFolder& folder,
                                   const std::vector<std::string>& parameters)
    : m_process(wineCommand(folder, parameters), folder.Environment(), folder.Path()) {}

WindowView TavelinUnderWine::Main(const std::string& caption) const {
    return WaitForWindow(caption);
}

void TavelinUnderWine::Click(const WindowView& main, const std::string& control) const {
    const Box place = ControlPlace(control);
    // The box's client position is offset by the client area's screen origin, and the click lands
    // at its centre.
    ClickAt(main.clientX + place.centreX(), main.clientY + place.centreY());
}

void TavelinUnderWine::TypeInto(const WindowView& main, const std::string& edit,
                                const std::string& text) const {
    // The click gives the edit focus, then End followed by shift+Home selects the whole line, so
    // the typed text replaces it.
    Click(main, edit);
    PressKey("End");
    PressKey("shift+Home");
    TypeText(text);
}

void ClickCloseBox(const WindowView& window) {
    // The close box sits at the right end of the caption bar, above the
    // client area's right edge.
    const int frame =
        window.outer.left + window.outer.width - (window.clientX + window.clientWidth);
    // captionBar is the caption's height. With outer top 50, client y 80 and frame 4 it is 26, so
    // the click lands 14 pixels left of the client's right edge at y 67.
    const int captionBar = window.clientY - window.outer.top - frame;
    ClickAt(window.clientX + window.clientWidth - captionBar / 2 - 1,
            window.outer.top + frame + captionBar / 2);
}

ErrorBox CloseErrorBox() {
    const WindowView box = WaitForWindow(kErrorCaption);
    ErrorBox read;
    for (const ControlView& control : box.controls) {
        // When several Static controls have text, the last one in the list is kept.
        if (control.className == "Static" && !control.text.empty())
            read.text = control.text;
        // Every Button control counts, whatever its text.
        read.buttons += control.className == "Button" ? 1 : 0;
    }
    // WithText throws when no control reads OK.
    const ControlView& ok = box.WithText("OK");
    ClickAt(box.clientX + ok.box.centreX(), box.clientY + ok.box.centreY());
    if (!WaitUntilGone(kErrorCaption))
        throw std::runtime_error("the error box stayed open");
    return read;
}

} // namespace tavelin::test

namespace tavelin::test {

void UnderWineTest::SetUp() {
    // Each variable must be set and non-empty. The first one that is not decides the outcome,
    // because FAIL and GTEST_SKIP both return from SetUp.
    for (const char* needed : {"DISPLAY", "WINEPREFIX", "TAVELIN_EXE", "TAVELIN_TEST_TOOLS"}) {
        const char* value = std::getenv(needed);
        if (value != nullptr && *value != '\0')
            continue;
        const std::string why = std::string(needed) + " is not set: run scripts/test.sh windows";
        // Under CI a missing variable fails the test instead of skipping it.
        if (std::getenv("CI") != nullptr)
            FAIL() << why;
        GTEST_SKIP() << why;
    }
}

} // namespace tavelin::test
