/*
 * Tests the help window of the program's window pair. The checks cover its fixed layout, a
 * read-only memo holding kHelpLines, centring on its first showing, hiding instead of closing,
 * keeping its state between showings, one instance only, and use during a run. For each test, init
 * builds a fresh TempDir as drive C and cleanup destroys the windows before the folder. The help
 * window is reached as a user would, through the main window's Help button, and each step waits
 * for the window to become active.
 */
#include "ShellTesting.h"
#include "platform/posix/DriveMapping.h"
#include "shell/core/HelpText.h"
#include "shell/core/ProgramWindows.h"
#include "shell/qt/TfHelp.h"
#include "shell/qt/TfMain.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <memory>

using namespace tavelin;
using namespace tavelin::test;

class TfHelpTest : public QObject {
    Q_OBJECT

    RecordingPrograms m_programs;
    // The folder that drive C is mapped onto; it lives from init to cleanup.
    std::unique_ptr<TempDir> m_root;
    // Reset before m_root in cleanup, so that no window outlives the folder its drive points at.
    std::unique_ptr<ProgramWindows<TfMain, TfHelp>> m_windows;

    // The earlier pair is destroyed before the drive mapping changes, so at most one pair exists
    // at a time. The second argument is the log folder, here the drive's root.
    void openWindowsOnDrive(const std::filesystem::path& driveRoot) {
        m_windows.reset();
        SetDriveRoot(driveRoot.string());
        m_windows =
            std::make_unique<ProgramWindows<TfMain, TfHelp>>(CommandLine({"Tavelin"}), "C:\\");
    }

    TfMain& mainWindow() { return m_windows->Main(); }
    TfHelp& helpWindow() { return m_windows->Help(); }
    // control() calls qFatal when a name is missing, so a renamed control ends the whole test
    // program, not just one test.
    QPlainTextEdit* memo() { return control<QPlainTextEdit>(helpWindow(), "mHelp"); }
    QPushButton* helpButton() { return control<QPushButton>(mainWindow(), "bHelp"); }
    QPushButton* closeButton() { return control<QPushButton>(helpWindow(), "bClose"); }

    void showMainWindow() {
        mainWindow().show();
        mainWindow().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow()));
    }

    void clickHelp() {
        QTest::mouseClick(helpButton(), Qt::LeftButton);
        // The wait is for the help window to be active, not just visible, because later steps type
        // into it and compare the active window.
        QVERIFY(QTest::qWaitForWindowActive(&helpWindow()));
    }

private slots:
    // Each test starts with hidden windows on a new empty drive.
    void init() {
        m_root = std::make_unique<TempDir>();
        openWindowsOnDrive(m_root->path());
    }

    void cleanup() {
        m_windows.reset();
        m_root.reset();
    }

    void startsHiddenAsAFixedSizeToolWindow() {
        QVERIFY(!helpWindow().isVisible());
        QCOMPARE(helpWindow().windowTitle(), "Tavelin - Help");
        // The size is checked exactly; a minimum equal to the maximum means the user cannot resize
        // the window.
        QCOMPARE(helpWindow().size(), QSize(631, 336));
        QCOMPARE(helpWindow().minimumSize(), helpWindow().maximumSize());
        const Qt::WindowFlags flags = helpWindow().windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!helpWindow().windowIcon().isNull());
    }

    void controlsHaveTheirPlacesAndSettings() {
        // The memo starts 4 pixels left of the client area, so its left frame lies outside the
        // window.
        QCOMPARE(memo()->geometry(), QRect(-4, 0, 627, 305));
        QVERIFY(memo()->isReadOnly());
        QCOMPARE(memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(memo()->font().family(), "Tahoma");
        QCOMPARE(memo()->font().pixelSize(), 16);
        QCOMPARE(closeButton()->geometry(), QRect(552, 311, 75, 20));
        QCOMPARE(closeButton()->text(), "Close");
        QCOMPARE(closeButton()->font().pixelSize(), 11);
        QVERIFY(!closeButton()->autoDefault());
    }

    void memoHoldsTheHelpTextLineForLine() {
        // Splitting on '\n' turns 35 lines joined by 34 breaks into 35 strings; a trailing break
        // would add an empty 36th.
        const QStringList lines = memo()->toPlainText().split('\n');
        QCOMPARE(lines.size(), 35);
        for (int index = 0; index < lines.size(); ++index) {
            QCOMPARE(lines[index].toStdString(), std::string(kHelpLines[index]));
            // 87 characters is the longest line allowed, and a failing line is printed.
            QVERIFY2(lines[index].size() <= 87, qPrintable(lines[index]));
        }
        // The opening paragraph: lines that run on end in a blank.
        for (int index = 0; index < 8; ++index)
            QVERIFY(lines[index].endsWith(' '));
        // Index 8 is the last line of the opening paragraph, so it has text and no trailing blank.
        QVERIFY(!lines[8].endsWith(' ') && !lines[8].isEmpty());
        // These numbers count from 1, so 10 means lines[9], the blank just before the heading at
        // lines[10].
        for (int emptyLine : {10, 23, 28, 33})
            QVERIFY(lines[emptyLine - 1].isEmpty());
        QCOMPARE(lines[10], "Technical Details and Features");
        QCOMPARE(lines[34], "Windows NT/2000/XP/2003/Vista Compatible...");
    }

    void firstShowingCentresItAndFocusesTheMemo() {
        showMainWindow();
        clickHelp();
        // The position is computed from the frame size, so that the window decorations are centred
        // too.
        QCOMPARE(helpWindow().pos(), qt::CentredOnDesktop(helpWindow().frameGeometry().size()));
        QCOMPARE(QApplication::focusWidget(), memo());
        // Tab leaves the read-only memo instead of inserting a tab character.
        QTest::keyClick(memo(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), closeButton());
    }

    void typingChangesNothingAndCopyingWorks() {
        showMainWindow();
        clickHelp();
        const QString text = memo()->toPlainText();
        QTest::keyClicks(memo(), "typed");
        QTest::keyClick(memo(), Qt::Key_Delete);
        QTest::keyClick(memo(), Qt::Key_Backspace);
        // Typing, Delete, Backspace and Return are all tried, and none of them may edit the text.
        QTest::keyClick(memo(), Qt::Key_Return);
        QCOMPARE(memo()->toPlainText(), text);

        // Select all and copy still work in the read-only memo, and the clipboard gets the whole
        // text.
        QTest::keyClick(memo(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    void closeAndTheCloseBoxOnlyHideIt() {
        showMainWindow();
        clickHelp();
        QTest::mouseClick(closeButton(), Qt::LeftButton);
        QVERIFY(!helpWindow().isVisible());
        clickHelp();
        // close() returns true, so the close is accepted, yet the window is only hidden, as the
        // next checks show.
        QVERIFY(helpWindow().close());
        QVERIFY(!helpWindow().isVisible());
        QVERIFY(mainWindow().isVisible());
        // The program goes on: the help window opens again.
        clickHelp();
        QVERIFY(helpWindow().isVisible());
    }

    void showingAgainKeepsPlaceScrollPositionAndSelection() {
        showMainWindow();
        clickHelp();
        // The window is moved away from its centred place, so that keeping the place is not
        // confused with centring again.
        helpWindow().move(helpWindow().pos() + QPoint(37, -21));
        const QPoint place = helpWindow().pos();
        QScrollBar* scrollBar = memo()->verticalScrollBar();
        QVERIFY(scrollBar->maximum() > 0);
        // With a maximum of 20 this gives 11. Even a maximum of 1 gives 1, never the starting 0.
        scrollBar->setValue(scrollBar->maximum() / 2 + 1);
        const int scrolled = scrollBar->value();
        QTextCursor cursor = memo()->textCursor();
        cursor.setPosition(120);
        cursor.setPosition(160, QTextCursor::KeepAnchor);
        memo()->setTextCursor(cursor);
        // Setting the cursor can scroll the view to it, so the scroll position is set again
        // afterwards.
        scrollBar->setValue(scrolled);

        QTest::mouseClick(closeButton(), Qt::LeftButton);
        clickHelp();

        QCOMPARE(helpWindow().pos(), place);
        QCOMPARE(memo()->verticalScrollBar()->value(), scrolled);
        QCOMPARE(memo()->textCursor().selectionStart(), 120);
        QCOMPARE(memo()->textCursor().selectionEnd(), 160);
    }

    void helpWhileOpenBringsTheOneWindowToTheFront() {
        showMainWindow();
        clickHelp();
        mainWindow().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow()));
        clickHelp();
        clickHelp();
        // Visible top-level windows with the help caption are counted. A second instance would
        // make the count 2; the bool adds as 0 or 1.
        int helpWindows = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            helpWindows += window->isVisible() && window->windowTitle() == "Tavelin - Help";
        QCOMPARE(helpWindows, 1);
        // A Help click while the window is open activates that same window.
        QCOMPARE(QApplication::activeWindow(), &helpWindow());
    }

    void goingBackToTheMainWindowStartsNothing() {
        showMainWindow();
        clickHelp();
        mainWindow().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow()));
        // FFirstActivation is still set, FAutoRun is unset and the caption is unchanged, so
        // returning from help started no run.
        QVERIFY(mainWindow().Core().FFirstActivation);
        QVERIFY(!mainWindow().Core().Run().FAutoRun);
        QCOMPARE(mainWindow().windowTitle(), "Quorvel - Tavelin v1.04");
    }

    // A help window open before a run stays usable while the run pumps.
    void closeWorksDuringARun() {
        std::string whyNot;
        // Compressing needs a btrfs mount. Without one, the macro skips the test, or fails it
        // where mounts are required.
        auto mount = BtrfsMount::Create("", &whyNot);
        TAVELIN_QSKIP_WITHOUT_MOUNT(mount, whyNot);
        // The windows are reopened so that drive C is the mounted btrfs volume.
        openWindowsOnDrive(mount->path());
        // The file is 3,000,000 bytes and 200 days old, so the default 90 days makes it one to
        // compress. Its size keeps the pass busy when the caption first shows it.
        WriteAgedFile(mount->path() / "tree" / "big.txt", 3'000'000, 200);
        showMainWindow();
        clickHelp();
        control<QLineEdit>(mainWindow(), "ePath")->setText("C:\\tree\\*");

        bool hiddenDuringRun = false;
        // The caption is numbered while a file is being compressed, as in "(0/0) Compressing...";
        // the match ignores the numbers.
        WhenReady inPass(
            [this] { return mainWindow().Caption().find(") Compressing...") != std::string::npos; },
            [&] {
                // The click on Close happens from inside the run's pump, and the result is
                // recorded there, before the run ends.
                QTest::mouseClick(closeButton(), Qt::LeftButton);
                hiddenDuringRun = !helpWindow().isVisible();
            });
        // The run goes on inside this click, pumping events, so the WhenReady action runs during
        // it and the checks below see the finished run.
        QTest::mouseClick(control<QPushButton>(mainWindow(), "bGo"), Qt::LeftButton);

        QVERIFY(inPass.done());
        QVERIFY(hiddenDuringRun);
        // The run still ends normally after help was hidden during it.
        QCOMPARE(mainWindow().windowTitle(), "Done.  Log file saved to Tavelin.log.");
    }
};

TAVELIN_QTEST_MAIN(TfHelpTest)
#include "TfHelp-test.moc"
