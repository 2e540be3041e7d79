// Tavelin.exe on a screen of more than 96 pixels per inch, as Wine makes one
// from the registry's LogPixels: both windows keep their shape, with every
// place and size scaled from its figure at 96 pixels per inch and the fonts
// in their point sizes.
#include "HostProcess.h"
#include "TavelinUnderWine.h"
#include "WindowProbe.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace tavelin::test {
namespace {

constexpr char kDesktopKey[] = "HKCU\\Control Panel\\Desktop";

// A figure at 96 pixels per inch on a screen of that many, rounded half away
// from zero as Windows' MulDiv rounds.
int scaled(int pixels, int dpi) {
    const int product = pixels * dpi;
    return (product >= 0 ? product + 48 : product - 48) / 96;
}

Box scaled(const Box& box, int dpi) {
    return {scaled(box.left, dpi), scaled(box.top, dpi), scaled(box.width, dpi),
            scaled(box.height, dpi)};
}

// The screen's pixels per inch for the programs Wine starts while the object
// lives; the prefix has no value of its own for the user, and has none again
// afterwards.
class ScreenDpiSetting {
public:
    explicit ScreenDpiSetting(int dpi) {
        const Finished set = RunToEnd({"wine", "reg", "add", kDesktopKey, "/v", "LogPixels", "/t",
                                       "REG_DWORD", "/d", std::to_string(dpi), "/f"});
        if (set.exitCode != 0)
            throw std::runtime_error("LogPixels cannot be set");
    }
    ~ScreenDpiSetting() {
        // Nothing thrown from here; a value left behind would show in the
        // window tests that follow.
        try {
            RunToEnd({"wine", "reg", "delete", kDesktopKey, "/v", "LogPixels", "/f"});
        } catch (const std::exception&) {
        }
    }
    ScreenDpiSetting(const ScreenDpiSetting&) = delete;
    ScreenDpiSetting& operator=(const ScreenDpiSetting&) = delete;
};

class ScreenDpi : public UnderWineTest {
protected:
    TestFolder m_folder;
};

// The labels are drawn in Tahoma 8 point of the screen (13 pixels at 120,
// 16 at 144), exactly as wide as their texts in it: a font left at 11
// pixels would differ; and no label is wider than its width at 96 pixels
// per inch scaled, so that each text has the room it has there.
TEST_F(ScreenDpi, WindowsAreScaledFromTheirFiguresAt96AndFontsKeepTheirPointSizes) {
    // Each control by its text, or else as the n-th of its class.
    struct Control {
        const char* name;
        const char* text;
        const char* className = "";
        int n = 0;
    };
    const Control controls[] = {
        {"ePath", nullptr, "Edit", 0},
        {"eDays", nullptr, "Edit", 1},
        {"bViewLog", "View Log"},
        {"bGo", "Go"},
        {"bHelp", "Help"},
        {"cDoCompress", "Compress files that were modified before specified date."},
        {"cDoDecompress", "Decompress files that were modified after specified date."},
        {"cDoDefrag", "Defragment After Running"},
        {"pProgress", nullptr, "msctls_progress32", 0},
    };
    const struct {
        int dpi;
        int fontPixels;
    } screens[] = {{96, 11}, {120, 13}, {144, 16}};
    // Each label as wide as its text at 96 pixels per inch, by its identifier.
    std::map<int, int> labelWidthsAt96;
    for (const auto [dpi, fontPixels] : screens) {
        SCOPED_TRACE(std::to_string(dpi) + " pixels per inch");
        const ScreenDpiSetting setting(dpi);
        TavelinUnderWine tavelin(m_folder);
        const WindowView main = tavelin.Main();

        EXPECT_EQ(main.clientWidth, scaled(362, dpi));
        EXPECT_EQ(main.clientHeight, scaled(230, dpi));
        for (const Control& control : controls) {
            SCOPED_TRACE(control.name);
            const ControlView& shown = control.text != nullptr
                                           ? main.WithText(control.text)
                                           : main.NthOfClass(control.className, control.n);
            EXPECT_EQ(shown.box, scaled(ControlPlace(control.name), dpi));
        }
        EXPECT_EQ(main.WithText("Waiting...").box.left, scaled(8, dpi));
        EXPECT_EQ(main.WithText("Waiting...").box.top, scaled(8, dpi));
        EXPECT_EQ(main.WithText("Percent of Files Compressed: ?").box.left, scaled(180, dpi));
        for (const ControlView& label : main.controls) {
            if (label.className != "Static")
                continue;
            SCOPED_TRACE(label.text);
            if (dpi == 96)
                labelWidthsAt96[label.id] = label.box.width;
            else
                EXPECT_LE(label.box.width, scaled(labelWidthsAt96.at(label.id), dpi));
        }
        const std::vector<LabelPixels> labels = CompareLabels(kMainCaption, fontPixels);
        EXPECT_FALSE(labels.empty());
        for (const LabelPixels& label : labels) {
            EXPECT_TRUE(label.same) << "label " << label.id << " differs at " << label.difference;
            for (const ControlView& shown : main.controls) {
                if (shown.id == label.id) {
                    EXPECT_EQ(shown.box.width, label.textWidth) << shown.text;
                }
            }
        }

        const Box help = main.WithText("Help").box;
        ClickAt(main.clientX + help.centreX(), main.clientY + help.centreY());
        const WindowView helpWindow = WaitForWindow(kHelpCaption);
        EXPECT_EQ(helpWindow.clientWidth, scaled(631, dpi));
        EXPECT_EQ(helpWindow.clientHeight, scaled(336, dpi));
        EXPECT_EQ(helpWindow.NthOfClass("Edit", 0).box, scaled(Box{-4, 0, 627, 305}, dpi));
        EXPECT_EQ(helpWindow.WithText("Close").box, scaled(Box{552, 311, 75, 20}, dpi));
    }
}

} // namespace
} // namespace tavelin::test
