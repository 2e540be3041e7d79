/*
 * Tests the main window through its controls and through whole runs. The checks cover layout and
 * texts, focus order, keys, refused inputs with their error boxes, viewing the log, and runs over
 * a loop-mounted btrfs tree, including Stop during the listing, during the pass and at the end.
 * For each test, init maps drive C to a fresh TempDir with C:\log for the log. A run starts from a
 * real click on Go, which returns only once the run has ended. WhenReady and BoxCloser act from
 * inside the run's pump. RecordingPrograms counts the command lines of programs the window starts.
 */
#include "ShellTesting.h"
#include "platform/posix/DriveMapping.h"
#include "run/RunContext.h"
#include "run/Ticks.h"
#include "shell/core/ProgramWindows.h"
#include "shell/qt/TfHelp.h"
#include "shell/qt/TfMain.h"
#include "support/FileProbe.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>

using namespace tavelin;
using namespace tavelin::test;

class TfMainTest : public QObject {
    Q_OBJECT

    RecordingPrograms m_programs;
    std::unique_ptr<TempDir> m_root;
    // Kept so that logFile() still points at the right drive after a test reopens the windows on a
    // mount.
    std::filesystem::path m_driveRoot;
    std::unique_ptr<ProgramWindows<TfMain, TfHelp>> m_windows;

    // Drive C: is rooted in the test's own folder, so that no click on Go
    // can ever walk the machine's real root; the log goes to C:\log.
    void openWindowsOnDrive(const std::filesystem::path& driveRoot) {
        m_windows.reset();
        m_driveRoot = driveRoot;
        SetDriveRoot(driveRoot.string());
        // Only the log folder is made here. Refused inputs must still leave logFile() absent.
        std::filesystem::create_directories(driveRoot / "log");
        m_windows =
            std::make_unique<ProgramWindows<TfMain, TfHelp>>(CommandLine({"Tavelin"}), "C:\\log\\");
    }

    TfMain& window() { return m_windows->Main(); }
    // Looks up a control by object name on the main window; a missing name ends the test program
    // through control().
    template <typename Control> Control* get(const char* name) {
        return control<Control>(window(), name);
    }
    // The host path of C:\log\Tavelin.log on the current drive.
    std::filesystem::path logFile() const { return m_driveRoot / "log" / "Tavelin.log"; }

    void showAndActivate() {
        window().show();
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
    }

    // The window must be idle again with every control unlocked.
    void verifyUnlocked() {
        // The button reads "Stop" during a run, so "Go" shows the run is over.
        QCOMPARE(get<QPushButton>("bGo")->text(), "Go");
        for (const char* name : {"bGo", "bHelp", "bViewLog", "ePath", "eDays", "cDoCompress",
                                 "cDoDecompress", "cDoDefrag"})
            QVERIFY2(get<QWidget>(name)->isEnabled(), name);
        // The progress bar returns to 0 after a run.
        QCOMPARE(get<QProgressBar>("pProgress")->value(), 0);
    }

private slots:
    void init() {
        m_root = std::make_unique<TempDir>();
        openWindowsOnDrive(m_root->path());
    }

    void cleanup() {
        m_windows.reset();
        m_root.reset();
    }

    void windowIsAFixedSizeToolWindowWithItsCaption() {
        QCOMPARE(window().size(), QSize(362, 230));
        QCOMPARE(window().minimumSize(), QSize(362, 230));
        // The minimum and maximum both equal the size, so the window cannot be resized.
        QCOMPARE(window().maximumSize(), QSize(362, 230));
        QCOMPARE(window().windowTitle(), "Quorvel - Tavelin v1.04");
        const Qt::WindowFlags flags = window().windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(window().font().family(), "Tahoma");
        QCOMPARE(window().font().pixelSize(), 11);
        QCOMPARE(window().palette().color(QPalette::Window), QColor(0xd4, 0xd0, 0xc8));
        QVERIFY(!window().windowIcon().isNull());
    }

    void controlsStartWithTheirTextsStatesAndPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("geometry");

        // Labels take the width of their text: only their place and height are fixed.
        QTest::newRow("lStatus") << "lStatus"
                                 << "Waiting..." << QRect(8, 8, 0, 13);
        QTest::newRow("lPath") << "lPath"
                               << "Path:" << QRect(8, 31, 0, 13);
        QTest::newRow("ePath") << "ePath"
                               << "C:\\*" << QRect(40, 27, 317, 21);
        QTest::newRow("lCompressFilesModified")
            << "lCompressFilesModified"
            << "Compress Files Modified More Than..." << QRect(8, 56, 0, 13);
        QTest::newRow("bViewLog") << "bViewLog"
                                  << "View Log" << QRect(198, 58, 75, 20);
        QTest::newRow("bGo") << "bGo"
                             << "Go" << QRect(279, 58, 78, 20);
        QTest::newRow("eDays") << "eDays"
                               << "90" << QRect(8, 75, 41, 21);
        QTest::newRow("lDays") << "lDays"
                               << "Days Ago" << QRect(55, 78, 0, 13);
        QTest::newRow("bHelp") << "bHelp"
                               << "Help" << QRect(279, 81, 78, 20);
        QTest::newRow("cDoCompress")
            << "cDoCompress"
            << "Compress files that were modified before specified date." << QRect(8, 103, 349, 17);
        QTest::newRow("cDoDecompress")
            << "cDoDecompress"
            << "Decompress files that were modified after specified date."
            << QRect(8, 120, 361, 17);
        QTest::newRow("cDoDefrag") << "cDoDefrag"
                                   << "Defragment After Running" << QRect(8, 137, 154, 17);
        QTest::newRow("lPercentCompressed")
            << "lPercentCompressed"
            << "Percent of Files Compressed: ?" << QRect(180, 138, 0, 13);
        QTest::newRow("lRecommend1")
            << "lRecommend1"
            << "It is strongly recommended that you defragment your drive after "
            << QRect(8, 160, 0, 13);
        QTest::newRow("lRecommend2") << "lRecommend2"
                                     << "running this program..." << QRect(8, 173, 0, 13);
        QTest::newRow("lWildCard")
            << "lWildCard"
            << "NOTE: You must include a wild card in the path such as C:\\* or C:\\*.*"
            << QRect(8, 188, 0, 13);
        // The progress bar has no text, and its empty string goes unused.
        QTest::newRow("pProgress") << "pProgress"
                                   << "" << QRect(8, 205, 349, 17);
    }

    void controlsStartWithTheirTextsStatesAndPlaces() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, geometry);
        showAndActivate();
        // The row name is also the object name of the control under test.
        QWidget* widget = get<QWidget>(name.toUtf8().constData());
        QVERIFY(widget->isVisible());
        QVERIFY(widget->isEnabled());
        QCOMPARE(widget->font().pixelSize(), 11);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(label->text(), text);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(label->pos(), geometry.topLeft());
            QCOMPARE(label->height(), geometry.height());
            // A label may be wider than its text but never narrower, so no text is cut inside the
            // window.
            QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
            // Every label fills its background except lPercentCompressed.
            QCOMPARE(label->autoFillBackground(), name != "lPercentCompressed");
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        } else {
            // Every other control has its whole geometry fixed.
            QCOMPARE(widget->geometry(), geometry);
        }
        // QWidget has no text, so the text is checked once for each control type that has one.
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            QCOMPARE(edit->text(), text);
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(button->text(), text);
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        if (auto* checkBox = qobject_cast<QCheckBox*>(widget)) {
            QCOMPARE(checkBox->text(), text);
            // All three switches start checked.
            QVERIFY(checkBox->isChecked());
        }
        if (auto* progress = qobject_cast<QProgressBar*>(widget)) {
            QCOMPARE(progress->minimum(), 0);
            QCOMPARE(progress->maximum(), 100);
            QCOMPARE(progress->value(), 0);
            QCOMPARE(progress->orientation(), Qt::Horizontal);
            QCOMPARE(progress->focusPolicy(), Qt::NoFocus);
        }
    }

    void decompressSwitchIsCutAtTheWindowsRightEdge() {
        showAndActivate();
        auto* checkBox = get<QCheckBox>("cDoDecompress");
        // The switch runs from x 8 with width 361 to x 369, past the 362-pixel window, so only 362
        // - 8 = 354 pixels show.
        QCOMPARE(checkBox->visibleRegion().boundingRect().width(), 362 - 8);
    }

    void firstActivationFocusesThePathAndTabFollowsTheOrder() {
        showAndActivate();
        // On first activation, focus starts in the path field.
        QCOMPARE(QApplication::focusWidget(), get<QWidget>("ePath"));
        const QStringList order = {"bGo",       "eDays",       "cDoDecompress", "bHelp",
                                   "cDoDefrag", "cDoCompress", "bViewLog",      "ePath"};
        for (const QString& expected : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), expected);
        }
    }

    void enterAndEscapePressNoButton() {
        showAndActivate();
        // Were Go pressed, this path would be refused in an error box.
        get<QLineEdit>("ePath")->setText("no path");
        BoxCloser closer;
        for (const char* name : {"ePath", "bGo", "eDays", "bViewLog", "bHelp"}) {
            QWidget* widget = get<QWidget>(name);
            widget->setFocus();
            // Return, Enter and Escape go to each focused control; no button is a default button,
            // so none of them acts.
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                QTest::keyClick(widget, key);
        }
        // Queued events are delivered before checking, so a press triggered late would still be
        // caught.
        QApplication::processEvents();
        QVERIFY(closer.boxes().empty());
        QVERIFY(!m_windows->Help().isVisible());
        QCOMPARE(window().windowTitle(), "Quorvel - Tavelin v1.04");
    }

    void statusLabelGrowsWithItsTextAndIsCutAtTheEdge() {
        showAndActivate();
        auto* status = get<QLabel>("lStatus");
        const std::string longText(10000, 'W');
        // A 10,000-character text is used; the label keeps the whole text and grows at least as
        // wide as it.
        window().SetStatusText(longText);
        QCOMPARE(window().StatusText(), longText);
        QVERIFY(status->width() >= status->fontMetrics().horizontalAdvance(longText.c_str()));
        // The label starts at x 8, so the window shows only 362 - 8 = 354 pixels of it.
        QCOMPARE(status->visibleRegion().boundingRect().width(), 362 - 8);
        window().SetStatusText("Waiting...");
        // Setting a short text again shrinks the label back.
        QVERIFY(status->width() < 100);
    }

    void progressBarIsDrawnInSegments() {
        showAndActivate();
        auto* progress = get<QProgressBar>("pProgress");
        window().SetProgress(50);
        QCOMPARE(window().Progress(), 50);
        const QImage image = progress->grab().toImage();
        const QColor highlight = progress->palette().color(QPalette::Highlight);
        int segments = 0;
        bool inSegment = false;
        for (int x = 0; x < image.width(); ++x) {
            // The middle row of the grabbed image is scanned, and only exact highlight-coloured
            // pixels count as filled.
            const bool filled = image.pixelColor(x, image.height() / 2) == highlight;
            // A segment is counted where a filled run starts. In the row empty, filled, filled,
            // empty, filled, two segments are counted.
            segments += filled && !inSegment;
            inSegment = filled;
        }
        // Half of 349 pixels in segments of 8 and gaps of 2.
        QVERIFY2(segments >= 15 && segments <= 19, qPrintable(QString::number(segments)));
    }

    void captionKeepsEveryCharacterAsTyped() {
        showAndActivate();
        // Brackets, a backslash, an ampersand and angle brackets all pass through unchanged,
        // without escaping or mnemonics.
        const std::string caption = "(0/1) ERROR: C:\\a[*]b & <c>";
        window().SetCaption(caption);
        QCOMPARE(window().Caption(), caption);
        // The native window title is checked too, not just the widget's copy.
        QCOMPARE(window().windowHandle()->title(), QString::fromStdString(caption));
    }

    void refusedInputsShowTheirErrorBoxesAndChangeNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("message");

        const QString pathError =
            "Please enter a full local path, with a wild card.  For example, C:\\*";
        const QString daysError = "Please enter a valid number of days.  For example, 90.";
        QTest::newRow("no wildcard") << "C:\\"
                                     << "90" << pathError;
        // A UNC path has no drive letter and is refused like a path without a wild card.
        QTest::newRow("no drive") << "\\\\server\\share\\*"
                                  << "90" << pathError;
        QTest::newRow("missing folder") << "C:\\missing\\*"
                                        << "90" << pathError;
        // This path is 3 + 10,000 + 2 = 10,005 characters.
        QTest::newRow("path of 10,000 characters") << "C:\\" + QString(10000, 'a') + "\\*"
                                                   << "90" << pathError;
        QTest::newRow("days not a number") << "C:\\*"
                                           << "abc" << daysError;
        QTest::newRow("days empty") << "C:\\*"
                                    << "" << daysError;
        // A trailing blank makes the days refused, so the number is not trimmed.
        QTest::newRow("days with a blank after") << "C:\\*"
                                                 << "90 " << daysError;
    }

    void refusedInputsShowTheirErrorBoxesAndChangeNothing() {
        QFETCH(QString, path);
        QFETCH(QString, days);
        QFETCH(QString, message);
        showAndActivate();
        auto* ePath = get<QLineEdit>("ePath");
        auto* eDays = get<QLineEdit>("eDays");
        ePath->clear();
        // The text is typed key by key, as a user would enter it.
        QTest::keyClicks(ePath, path);
        eDays->clear();
        QTest::keyClicks(eDays, days);
        // This checks that the field took every character, such as all 10,005 of the longest path.
        QCOMPARE(ePath->text(), path);

        // The closer must exist before the click, because the modal box keeps the click from
        // returning until the closer answers it.
        BoxCloser closer;
        QTest::mouseClick(get<QPushButton>("bGo"), Qt::LeftButton);

        // Exactly one box; its caption, its text, no icon and a single button are then checked.
        QCOMPARE(closer.boxes().size(), 1u);
        QCOMPARE(closer.boxes().front().caption, "Tavelin - Error");
        QCOMPARE(closer.boxes().front().text, message);
        QCOMPARE(closer.boxes().front().icon, QMessageBox::NoIcon);
        QCOMPARE(closer.boxes().front().buttonCount, 1);
        QCOMPARE(window().windowTitle(), "Quorvel - Tavelin v1.04");
        QCOMPARE(get<QLabel>("lStatus")->text(), "Waiting...");
        verifyUnlocked();
        // A refused input starts no run, so no log is written.
        QVERIFY(!std::filesystem::exists(logFile()));
    }

    // With no run since the drive was made, the log is missing, and View Log shows an error box
    // instead of opening a viewer.
    void viewLogWithoutALogShowsItsErrorBox() {
        showAndActivate();
        BoxCloser closer;
        QTest::mouseClick(get<QPushButton>("bViewLog"), Qt::LeftButton);
        QCOMPARE(closer.boxes().size(), 1u);
        QCOMPARE(closer.boxes().front().caption, "Tavelin - Error");
        QCOMPARE(closer.boxes().front().text,
                 "You must run Tavelin before a log file will be available.");
    }

    // A whole run through a real click on Go, over a tree on btrfs.
    void goRunsTheWholeCycleOverATreeOnBtrfs() {
        std::string whyNot;
        // Compressing needs a btrfs mount. Without one, the macro skips the test, or fails it
        // where mounts are required.
        auto mount = BtrfsMount::Create("", &whyNot);
        TAVELIN_QSKIP_WITHOUT_MOUNT(mount, whyNot);
        openWindowsOnDrive(mount->path());
        const std::filesystem::path tree = mount->path() / "tree";
        // Two files are older than the default 90 days and one is a day old. The 3,000,000-byte
        // file keeps the pass busy long enough to be seen.
        WriteAgedFile(tree / "old.txt", 3'000'000, 200);
        WriteAgedFile(tree / "sub" / "young.txt", 1000, 1);
        WriteAgedFile(tree / "sub" / "old-readonly.txt", 100'000, 120);
        // The file is made read-only to check that a run leaves the file's permissions as they
        // were.
        std::filesystem::permissions(tree / "sub" / "old-readonly.txt",
                                     std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read);
        showAndActivate();
        // The drive letter is lowercase, so the path is taken without regard to case.
        get<QLineEdit>("ePath")->setText("c:\\tree\\*");

        // The pass pumps before the large file: look at the window then.
        std::map<std::string, bool> enabledDuringRun;
        QString goCaptionDuringRun;
        // The condition holds once the caption shows a numbered Compressing line; the action
        // records which controls are enabled at that moment.
        WhenReady duringPass(
            [this] { return window().Caption().find(") Compressing...") != std::string::npos; },
            [&] {
                for (const char* name : {"bGo", "bHelp", "bViewLog", "ePath", "eDays",
                                         "cDoCompress", "cDoDecompress", "cDoDefrag"})
                    enabledDuringRun[name] = get<QWidget>(name)->isEnabled();
                goCaptionDuringRun = get<QPushButton>("bGo")->text();
                // Help is locked: clicks on it open nothing.
                for (int click = 0; click < 3; ++click)
                    QTest::mouseClick(get<QPushButton>("bHelp"), Qt::LeftButton);
            });
        // The whole run takes place inside this click, with the action above firing from its pump.
        QTest::mouseClick(get<QPushButton>("bGo"), Qt::LeftButton);

        QVERIFY(duringPass.done());
        QCOMPARE(goCaptionDuringRun, "Stop");
        for (const auto& [name, enabled] : enabledDuringRun)
            QVERIFY2(enabled == (name == "bGo"), name.c_str());
        // The three Help clicks made during the run opened nothing.
        QVERIFY(!m_windows->Help().isVisible());

        QCOMPARE(window().windowTitle(), "Done.  Log file saved to Tavelin.log.");
        QCOMPARE(get<QLabel>("lStatus")->text(),
                 "Files Checked:3  Comp'd:3MB  Decomp'd:0MB   N/A:0MB");
        QCOMPARE(get<QLabel>("lPercentCompressed")->text(), "Percent of Files Compressed: 100%");
        verifyUnlocked();

        // old.txt was compressed on disk.
        QVERIFY(HasEncodedExtents(tree / "old.txt"));
        struct stat status {};
        QCOMPARE(stat((tree / "sub" / "old-readonly.txt").c_str(), &status), 0);
        // No write bit for owner, group or others is set, so the read-only file stays read-only
        // after the run.
        QCOMPARE(status.st_mode & 0222, 0u);

        const std::vector<std::string> log = ReadLogLines(logFile());
        QVERIFY(log.size() >= 6);
        QCOMPARE(log.front(), "Building File List... (takes about five minutes) - Waiting...");
        // Each of the three files checked has one numbered line starting with "(".
        QCOMPARE(CountLinesStartingWith(log, "("), 3);
        // The log ends with the defragmenter line, the percentage, and the done caption joined
        // with the status by " - ".
        QCOMPARE(log[log.size() - 3], "Launching defragmenter... - Waiting...");
        QCOMPARE(log[log.size() - 2], "Percent of Files Compressed: 100%");
        QCOMPARE(log.back(), "Done.  Log file saved to Tavelin.log. - Files Checked:3  "
                             "Comp'd:3MB  Decomp'd:0MB   N/A:0MB");
        // The defragmenter may start after the run's end, so QTRY polls until its command line is
        // recorded once.
        QTRY_COMPARE(m_programs.count("defrag C: -f"), 1);

        // View Log now opens the log in the desktop's viewer.
        QTest::mouseClick(get<QPushButton>("bViewLog"), Qt::LeftButton);
        // The caption changes at once, while the viewer is recorded as "notepad" plus the host
        // path of the log.
        QCOMPARE(window().windowTitle(), "Opening log file...");
        const std::string viewerCall = "notepad " + logFile().string();
        QTRY_COMPARE(m_programs.count(viewerCall), 1);
    }

    void stopDuringTheListingEndsTheRunWithoutThePass() {
        std::string whyNot;
        auto mount = BtrfsMount::Create("", &whyNot);
        TAVELIN_QSKIP_WITHOUT_MOUNT(mount, whyNot);
        openWindowsOnDrive(mount->path());
        // Twenty folders with a small old file each give the listing some work, so that its pump
        // runs while listing.
        for (int folder = 0; folder < 20; ++folder)
            WriteAgedFile(mount->path() / std::to_string(folder) / "file.txt", 100, 200);
        showAndActivate();

        // Go, Stop and Go again as fast as the listing's pump delivers them:
        // the last click must not start a second run.
        WhenReady inListing(
            [this] {
                // An exact match: only the listing caption, before any file is numbered.
                return window().Caption() == "Building File List... (takes about five minutes)";
            },
            [this] {
                // Three clicks are made in a row inside the listing's pump. Afterwards the log
                // must hold one listing line, so none of them started another run.
                for (int click = 0; click < 3; ++click)
                    QTest::mouseClick(get<QPushButton>("bGo"), Qt::LeftButton);
            });
        // The listing's first poll pumps once 50 ms have passed since the last pump.
        QTRY_VERIFY(TicksSince(window().Core().Run().context.LastPollTick) > 50);
        // This click starts the run; it returns after the run has ended inside the listing.
        QTest::mouseClick(get<QPushButton>("bGo"), Qt::LeftButton);

        QVERIFY(inListing.done());
        QCOMPARE(window().windowTitle(), "Done.  Log file saved to Tavelin.log.");
        // No file was checked, because the stop came before the pass.
        QCOMPARE(get<QLabel>("lStatus")->text(),
                 "Files Checked:0  Comp'd:0MB  Decomp'd:0MB   N/A:0MB");
        verifyUnlocked();
        const std::vector<std::string> log = ReadLogLines(logFile());
        const std::vector<std::string> expected = {
            "Building File List... (takes about five minutes) - Waiting...",
            "FAILED: ERROR BUILDING FILE LIST! - Waiting...", "Percent of Files Compressed: 0%",
            "Done.  Log file saved to Tavelin.log. - Files Checked:0  Comp'd:0MB  Decomp'd:0MB  "
            " N/A:0MB"};
        // The log is compared whole: a stopped listing is logged as a failed build followed by 0%,
        // with no numbered lines.
        QCOMPARE(log, expected);
    }

    // A click on Stop made while the run is busy at its end waits in the
    // event queue; once the run is over it must not start a second run.
    void stopClickedAtTheRunsEndStartsNoSecondRun() {
        // A run needs a file system that can compress.
        std::string whyNot;
        auto mount = BtrfsMount::Create("", &whyNot);
        TAVELIN_QSKIP_WITHOUT_MOUNT(mount, whyNot);
        openWindowsOnDrive(mount->path());
        // A single 1000-byte file makes the pass short, so the run soon reaches the defragmenter
        // step.
        WriteAgedFile(mount->path() / "tree" / "old.txt", 1000, 200);
        showAndActivate();
        get<QLineEdit>("ePath")->setText("C:\\tree\\*");
        QPushButton* go = get<QPushButton>("bGo");
        // The count is taken as a baseline, because m_programs belongs to the test object and
        // keeps calls from earlier tests.
        const int defragStarts = m_programs.count("defrag C: -f");
        int queuedWhileRunning = 0;
        bool queuedClickHandled = false;
        // Watches the caption, and at the defragmenter step posts a real press and release at the
        // centre of Go. These wait in the event queue, as a user's late click would.
        const QMetaObject::Connection queue =
            connect(&window(), &QWidget::windowTitleChanged, [&](const QString& title) {
                // All other captions are ignored, so the click is queued once, at this step only.
                if (title != "Launching defragmenter...")
                    return;
                ++queuedWhileRunning;
                const QPoint centre = go->rect().center();
                const QPoint global = go->mapToGlobal(centre);
                QCoreApplication::postEvent(go, new QMouseEvent(QEvent::MouseButtonPress, centre,
                                                                global, Qt::LeftButton,
                                                                Qt::LeftButton, Qt::NoModifier));
                QCoreApplication::postEvent(go, new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                                global, Qt::LeftButton,
                                                                Qt::NoButton, Qt::NoModifier));
                // Posted events arrive in order: this one, once the click has.
                QMetaObject::invokeMethod(
                    go, [&] { queuedClickHandled = true; }, Qt::QueuedConnection);
            });
        // The run, with the queued click inside it, takes place within this click.
        QTest::mouseClick(go, Qt::LeftButton);
        // The watcher is removed before the checks, because its lambda refers to locals of this
        // test.
        disconnect(queue);
        QCOMPARE(queuedWhileRunning, 1);
        // The queued click is known to have arrived only when the marker posted after it has run.
        QTRY_VERIFY(queuedClickHandled);

        // One defragmenter start and one listing line mean the late click started no second run.
        QTRY_COMPARE(m_programs.count("defrag C: -f"), defragStarts + 1);
        QCOMPARE(CountLinesStartingWith(ReadLogLines(logFile()), "Building File List"), 1);
        QCOMPARE(go->text(), "Go");
        QCOMPARE(window().windowTitle(), "Done.  Log file saved to Tavelin.log.");
        verifyUnlocked();
    }

    // The files whose change had started when Stop was clicked (the one
    // shown and up to the number in flight after it) finish and are logged
    // before "Cancelled..."; no file is changed without its line.
    void stopDuringThePassFinishesTheFilesStartedAndCancels() {
        std::string whyNot;
        auto mount = BtrfsMount::Create("", &whyNot);
        TAVELIN_QSKIP_WITHOUT_MOUNT(mount, whyNot);
        openWindowsOnDrive(mount->path());
        std::vector<std::string> names;
        // Twenty-four names, a.txt to x.txt, each 2,500,000 bytes and 200 days old, so all would
        // be compressed.
        for (char letter = 'a'; letter <= 'x'; ++letter)
            names.push_back(std::string(1, letter) + ".txt");
        for (const std::string& name : names)
            WriteAgedFile(mount->path() / "tree" / name, 2'500'000, 200);
        showAndActivate();
        get<QLineEdit>("ePath")->setText("C:\\tree\\*");

        std::string stoppedAt;
        WhenReady inPass(
            [this] { return window().Caption().find(") Compressing...") != std::string::npos; },
            [&] {
                // Records the path being compressed when Stop is clicked; the status shows it
                // during the pass.
                stoppedAt = window().StatusText();
                QTest::mouseClick(get<QPushButton>("bGo"), Qt::LeftButton);
                // The button reads "Go" again as soon as the click on Stop returns.
                QCOMPARE(get<QPushButton>("bGo")->text(), "Go");
            });
        QTest::mouseClick(get<QPushButton>("bGo"), Qt::LeftButton);

        QVERIFY(inPass.done());
        QCOMPARE(window().windowTitle(), "Done.  Log file saved to Tavelin.log.");
        verifyUnlocked();
        const std::vector<std::string> log = ReadLogLines(logFile());
        QVERIFY(log.size() >= 5u);
        // At least one file is logged, but not all 24; the log would reach 28 lines if every file
        // were.
        QVERIFY(log.size() < names.size() + 4);
        // The log holds the listing line, the numbered lines, "Cancelled...", the percentage and
        // the done line, so 4 lines are not numbered. With 7 lines, 3 are numbered and
        // "Cancelled..." is log[4].
        const std::size_t logged = log.size() - 4;
        QCOMPARE(log[logged + 1], "Cancelled...");
        QCOMPARE(log[logged + 2], "Percent of Files Compressed: 100%");
        std::set<std::string> loggedPaths;
        for (std::size_t i = 0; i < logged; ++i) {
            // Numbered lines count from 0 to 23, as in "(0/23) Compressing... - " followed by the
            // path.
            const std::string numbering = "(" + std::to_string(i) + "/" +
                                          std::to_string(names.size() - 1) + ") Compressing... - ";
            QVERIFY2(log[i + 1].starts_with(numbering), log[i + 1].c_str());
            loggedPaths.insert(log[i + 1].substr(numbering.size()));
        }
        // The file being worked on at the stop has its line.
        QVERIFY(loggedPaths.count(stoppedAt) == 1);
        for (const std::string& name : names) {
            const bool hasLine = loggedPaths.count("C:\\tree\\" + name) == 1;
            // A file is compressed exactly when it has a numbered line, so no file changed without
            // being logged.
            QCOMPARE(HasEncodedExtents(mount->path() / "tree" / name), hasLine);
        }
    }
};

TAVELIN_QTEST_MAIN(TfMainTest)
#include "TfMain-test.moc"
