// The help window of Tavelin.exe under Wine: shown by Help, hidden by Close
// and its close box, one window only, brought to the front by Help.
#include "TavelinUnderWine.h"
#include "WindowProbe.h"
#include "XInput.h"

#include <gtest/gtest.h>

namespace tavelin::test {
namespace {

const Box kCloseButton = {552, 311, 75, 20};

class HelpWindow : public UnderWineTest {
protected:
    void clickClose(const WindowView& help) {
        ClickAt(help.clientX + kCloseButton.centreX(), help.clientY + kCloseButton.centreY());
    }

    TestFolder m_folder;
};

TEST_F(HelpWindow, HelpShowsItCentredInFrontWithTheTextAndCloseHidesIt) {
    TavelinUnderWine tavelin(m_folder);
    const WindowView main = tavelin.Main();
    tavelin.Click(main, "bHelp");
    const WindowView help = WaitForWindow(kHelpCaption);

    EXPECT_EQ(help.count, 1);
    EXPECT_EQ(help.clientWidth, 631);
    EXPECT_EQ(help.clientHeight, 336);
    EXPECT_EQ(help.outer.left, help.desktop.left + (help.desktop.width - help.outer.width) / 2);
    EXPECT_EQ(help.outer.top, help.desktop.top + (help.desktop.height - help.outer.height) / 2);
    EXPECT_TRUE(help.foreground);
    EXPECT_LT(help.zIndex, ViewWindow(kMainCaption)->zIndex);
    const ControlView& memo = help.NthOfClass("Edit", 0);
    EXPECT_EQ(memo.box, (Box{-4, 0, 627, 305}));
    EXPECT_TRUE(memo.focused);
    EXPECT_TRUE(memo.text.starts_with("The file compression of Windows")) << memo.text;
    EXPECT_NE(memo.text.find("\r\nTechnical Details and Features\r\n"), std::string::npos);
    EXPECT_TRUE(memo.text.ends_with("\r\nWindows NT/2000/XP/2003/Vista Compatible..."));
    EXPECT_EQ(help.WithText("Close").box, kCloseButton);

    clickClose(help);
    EXPECT_TRUE(WaitUntilGone(kHelpCaption));
    EXPECT_EQ(ViewWindow(kHelpCaption)->count, 1);
    EXPECT_TRUE(tavelin.Running());
    EXPECT_TRUE(ViewWindow(kMainCaption)->active);
}

// The help window covers the main window when centred: the user drags it
// aside, goes back to the main window and clicks Help again.
TEST_F(HelpWindow, HelpWhileItIsOpenBringsItToTheFrontWhereItWas) {
    TavelinUnderWine tavelin(m_folder);
    const WindowView main = tavelin.Main();
    tavelin.Click(main, "bHelp");
    const WindowView centred = WaitForWindow(kHelpCaption);
    const int captionY = centred.outer.top + (centred.clientY - centred.outer.top) / 2;
    Drag(centred.outer.left + 100, captionY, centred.outer.left + 100, captionY + 300);
    const WindowView moved = *ViewWindow(kHelpCaption);
    ASSERT_EQ(moved.outer.top, centred.outer.top + 300);

    // Without a window manager Wine activates a clicked window but does not
    // raise it; the test raises it, as Windows would.
    ClickAt(main.clientX + 20, main.clientY + 160);
    ASSERT_TRUE(
        WaitUntil([] { return ViewWindow(kMainCaption)->active; }, std::chrono::seconds(10)));
    Raise(kMainCaption);
    ASSERT_GT(ViewWindow(kHelpCaption)->zIndex, ViewWindow(kMainCaption)->zIndex);

    tavelin.Click(main, "bHelp");
    ASSERT_TRUE(
        WaitUntil([] { return ViewWindow(kHelpCaption)->foreground; }, std::chrono::seconds(10)));
    const WindowView front = *ViewWindow(kHelpCaption);
    EXPECT_EQ(front.count, 1);
    EXPECT_LT(front.zIndex, ViewWindow(kMainCaption)->zIndex);
    EXPECT_EQ(front.outer, moved.outer);
}

TEST_F(HelpWindow, ItsCloseBoxHidesItAndThePlaceIsKeptForTheNextShowing) {
    TavelinUnderWine tavelin(m_folder);
    const WindowView main = tavelin.Main();
    tavelin.Click(main, "bHelp");
    const WindowView help = WaitForWindow(kHelpCaption);
    ClickCloseBox(help);
    EXPECT_TRUE(WaitUntilGone(kHelpCaption));
    EXPECT_TRUE(tavelin.Running());
    // Back in the main window, whose activation starts nothing: it keeps its
    // caption. Under load a single look by the probe has come back empty.
    EXPECT_TRUE(
        WaitUntil([] { return ViewWindow(kMainCaption).has_value(); }, std::chrono::seconds(10)));

    tavelin.Click(main, "bHelp");
    EXPECT_EQ(WaitForWindow(kHelpCaption).outer, help.outer);
}

} // namespace
} // namespace tavelin::test
