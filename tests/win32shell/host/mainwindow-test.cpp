// The main window of Tavelin.exe as a user meets it under Wine: its place,
// its controls, the keyboard, and the error boxes for input it refuses.
#include "TavelinUnderWine.h"
#include "WindowProbe.h"
#include "WineTools.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tavelin::test {
namespace {

constexpr unsigned long kMinimizeBox = 0x00020000;
constexpr unsigned long kMaximizeBox = 0x00010000;
constexpr unsigned long kThickFrame = 0x00040000;
constexpr unsigned long kSystemMenu = 0x00080000;
constexpr unsigned long kToolWindow = 0x00000080;

void expectLabelsShowTheirTexts(const WindowView& window, const std::string& caption) {
    for (const LabelPixels& label : CompareLabels(caption)) {
        EXPECT_TRUE(label.same) << "label " << label.id << " differs at " << label.difference;
        for (const ControlView& shown : window.controls) {
            if (shown.id == label.id) {
                EXPECT_EQ(shown.box.width, label.textWidth) << shown.text;
            }
        }
    }
}

class MainWindow : public UnderWineTest {
protected:
    // The main window's controls as their class and text tell them apart:
    // the n-th edit and the buttons by their captions.
    const ControlView& control(const WindowView& main, const std::string& name) {
        if (name == "ePath")
            return main.NthOfClass("Edit", 0);
        if (name == "eDays")
            return main.NthOfClass("Edit", 1);
        static const std::map<std::string, std::string> texts = {
            {"bGo", "Go"},
            {"bHelp", "Help"},
            {"bViewLog", "View Log"},
            {"cDoCompress", "Compress files that were modified before specified date."},
            {"cDoDecompress", "Decompress files that were modified after specified date."},
            {"cDoDefrag", "Defragment After Running"},
        };
        return main.WithText(texts.at(name));
    }

    std::string focusedName(const std::string& caption = kMainCaption) {
        const WindowView main = *ViewWindow(caption);
        const ControlView* focused = main.Focused();
        if (focused == nullptr)
            return "nothing";
        for (const char* name : {"ePath", "eDays", "bGo", "bHelp", "bViewLog", "cDoCompress",
                                 "cDoDecompress", "cDoDefrag"}) {
            if (control(main, name).id == focused->id)
                return name;
        }
        return focused->className + " " + focused->text;
    }

    TestFolder m_folder;
};

TEST_F(MainWindow, StartsCentredWithItsCaptionClientSizeAndControls) {
    TavelinUnderWine tavelin(m_folder);
    const WindowView main = tavelin.Main();

    EXPECT_EQ(main.count, 1);
    EXPECT_EQ(main.clientWidth, 362);
    EXPECT_EQ(main.clientHeight, 230);
    EXPECT_EQ(main.outer.left, main.desktop.left + (main.desktop.width - main.outer.width) / 2);
    EXPECT_EQ(main.outer.top, main.desktop.top + (main.desktop.height - main.outer.height) / 2);
    EXPECT_TRUE(main.exStyle & kToolWindow);
    EXPECT_TRUE(main.style & kSystemMenu);
    EXPECT_FALSE(main.style & (kMinimizeBox | kMaximizeBox | kThickFrame));
    EXPECT_TRUE(main.active);

    for (const char* name : {"ePath", "bViewLog", "bGo", "eDays", "bHelp", "cDoCompress",
                             "cDoDecompress", "cDoDefrag"}) {
        SCOPED_TRACE(name);
        const ControlView& shown = control(main, name);
        EXPECT_EQ(shown.box, ControlPlace(name));
        EXPECT_TRUE(shown.visible && shown.enabled);
    }
    EXPECT_EQ(control(main, "ePath").text, "C:\\*");
    EXPECT_EQ(control(main, "eDays").text, "90");
    for (const char* name : {"cDoCompress", "cDoDecompress", "cDoDefrag"})
        EXPECT_TRUE(control(main, name).checked) << name;
    EXPECT_EQ(main.NthOfClass("msctls_progress32", 0).box, ControlPlace("pProgress"));
    EXPECT_EQ(main.WithText("Waiting...").box.left, 8);
    EXPECT_EQ(main.WithText("Percent of Files Compressed: ?").box.left, 180);

    const std::optional<WindowView> help = ViewWindow(kHelpCaption);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->count, 1);
    EXPECT_EQ(help->visibleCount, 0);
}

// Each label is as wide as its text, and the screen shows exactly its text:
// the labels at start, and after a run the status, the percentage that
// replaced "?" without a trace of it, and nothing left of earlier texts.
TEST_F(MainWindow, LabelsShowTheirTextsExactlyAndAreAsWideAsThem) {
    std::filesystem::create_directories(m_folder.Path() / "data");
    TavelinUnderWine tavelin(m_folder);
    const WindowView main = tavelin.Main();
    expectLabelsShowTheirTexts(main, kMainCaption);

    tavelin.TypeInto(main, "ePath", WindowsPathOf(m_folder.Path() / "data") + "\\*");
    tavelin.Click(main, "bGo");
    expectLabelsShowTheirTexts(tavelin.Main(kDoneCaption), kDoneCaption);
}

TEST_F(MainWindow, FirstActivationFocusesThePathAndTabFollowsTheOrder) {
    TavelinUnderWine tavelin(m_folder);
    tavelin.Main();
    EXPECT_EQ(focusedName(), "ePath");
    const std::vector<std::string> order = {"bGo",       "eDays",       "cDoDecompress", "bHelp",
                                            "cDoDefrag", "cDoCompress", "bViewLog",      "ePath"};
    for (const std::string& expected : order) {
        PressKey("Tab");
        EXPECT_EQ(focusedName(), expected);
    }
    for (auto back = order.rbegin() + 1; back != order.rend(); ++back) {
        PressKey("shift+Tab");
        EXPECT_EQ(focusedName(), *back);
    }
}

// No button is a default or cancel button: Enter and Esc press nothing,
// whichever control has the focus. Were Go or View Log pressed, a box would
// refuse the path or tell that there is no log.
TEST_F(MainWindow, EnterAndEscapePressNoButton) {
    TavelinUnderWine tavelin(m_folder);
    const WindowView main = tavelin.Main();
    tavelin.TypeInto(main, "ePath", "no path");
    for (const char* name : {"ePath", "bGo", "eDays", "bViewLog", "bHelp"}) {
        SCOPED_TRACE(name);
        for (int tabs = 0; tabs < 9 && focusedName() != name; ++tabs)
            PressKey("Tab");
        ASSERT_EQ(focusedName(), name);
        PressKey("Return");
        PressKey("Escape");
        const std::optional<WindowView> box = ViewWindow(kErrorCaption);
        EXPECT_TRUE(!box || box->visibleCount == 0);
        if (box && box->visibleCount > 0)
            CloseErrorBox();
    }
    EXPECT_EQ(ViewWindow(kHelpCaption)->visibleCount, 0);
    EXPECT_TRUE(ViewWindow(kMainCaption));
}

struct RefusedInput {
    const char* name;
    const char* path;
    const char* days;
    const char* message;
};

constexpr char kPathError[] =
    "Please enter a full local path, with a wild card.  For example, C:\\*";
constexpr char kDaysError[] = "Please enter a valid number of days.  For example, 90.";

const RefusedInput kRefusedInputs[] = {
    {"path without a wildcard", "C:\\", "90", kPathError},
    {"missing folder", "C:\\no-such-folder\\*", "90", kPathError},
    {"days not a number", "C:\\*", "abc", kDaysError},
};

// The box is modal: while it is open the windows behind it take no click,
// so a second click on Go opens no second box.
TEST_F(MainWindow, RefusedInputsShowTheirErrorBoxesAndChangeNothing) {
    TavelinUnderWine tavelin(m_folder);
    const WindowView main = tavelin.Main();
    for (const RefusedInput& input : kRefusedInputs) {
        SCOPED_TRACE(input.name);
        tavelin.TypeInto(main, "ePath", input.path);
        tavelin.TypeInto(main, "eDays", input.days);
        tavelin.Click(main, "bGo");
        WaitForWindow(kErrorCaption);
        EXPECT_FALSE(ViewWindow(kMainCaption)->enabled);
        tavelin.Click(main, "bGo");
        EXPECT_EQ(ViewWindow(kErrorCaption)->count, 1);

        const ErrorBox box = CloseErrorBox();
        EXPECT_EQ(box.text, input.message);
        EXPECT_EQ(box.buttons, 1);
        const WindowView after = *ViewWindow(kMainCaption);
        EXPECT_TRUE(after.enabled);
        EXPECT_FALSE(std::filesystem::exists(m_folder.Log()));
    }
}

TEST_F(MainWindow, CloseBoxEndsTheProgramWithExitCodeZero) {
    TavelinUnderWine tavelin(m_folder);
    ClickCloseBox(tavelin.Main());
    EXPECT_EQ(tavelin.WaitForExit(), 0);
}

} // namespace
} // namespace tavelin::test
