/*
 * Drives the whole window program in this process through RunWindowProgram, with drive C: mapped
 * to a temporary folder or a btrfs mount. It checks start-up, the /autorun rule, unattended and
 * hand-started runs, refused input, and closing during a run. Each test arms WhenReady actions
 * that act on the live main window once a condition holds, then blocks in RunWindowProgram until
 * the program ends; GiveUp closes the window if it never does. m_programs counts the commands the
 * program starts, such as the defrag after a run. The last test starts the real executable without
 * a display.
 */
#include "ShellTesting.h"
#include "platform/posix/DriveMapping.h"
#include "shell/core/WindowProgram.h"
#include "shell/qt/TfHelp.h"
#include "shell/qt/TfMain.h"
#include "support/FileProbe.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <fstream>
#include <memory>

using namespace tavelin;
using namespace tavelin::test;

namespace {

// Two minutes; reaching this means the program did not end by itself.
constexpr int kGiveUpMs = 120000;

// Reads the whole file; a file that cannot be opened gives an empty string, which the /proc checks
// below treat as not found.
std::string readFile(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Closes the main window if a test's program has not ended by then, so that
// a fault fails the test instead of hanging it.
class GiveUp {
public:
    // The timer's context is m_guard, so a GiveUp destroyed before the two minutes are up cancels
    // the close instead of calling into a dead object.
    GiveUp() {
        QTimer::singleShot(kGiveUpMs, &m_guard, [this] {
            m_fired = true;
            // fMain is null once the program has ended, so there may be nothing left to close.
            if (fMain)
                fMain->close();
        });
    }
    bool fired() const { return m_fired; }

private:
    QObject m_guard;
    bool m_fired = false;
};

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

    RecordingPrograms m_programs;

    // True only while the main window exists and has focus, which the WhenReady conditions use to
    // wait until the program is up.
    static bool mainWindowActive() { return fMain && QApplication::activeWindow() == fMain; }

    // Drive C: rooted in root, the log in C:\log.
    static int runProgramOnDrive(const std::filesystem::path& root,
                                 std::vector<std::string> arguments) {
        SetDriveRoot(root.string());
        std::filesystem::create_directories(root / "log");
        return RunWindowProgram(CommandLine(std::move(arguments)), "C:\\log\\");
    }

private slots:
    void startsWithTheMainWindowShownAndTheHelpWindowHidden() {
        TempDir root;
        bool checked = false;
        bool stayedShown = false;
        WhenReady onceUp(mainWindowActive, [&] {
            QCOMPARE(QApplication::applicationName(), "Tavelin");
            QVERIFY(fMain->isVisible());
            QCOMPARE(fMain->pos(), qt::CentredOnDesktop(fMain->frameGeometry().size()));
            QVERIFY(fHelp);
            QVERIFY(!dynamic_cast<TfHelp&>(*fHelp).isVisible());
            QVERIFY(fMain->Core().FFirstActivation);
            QVERIFY(!fMain->Core().Run().FAutoRun);
            QVERIFY(fMain->Core().Run().FLog.Empty());
            checked = true;
            // The close box: the program ends, the window is not hidden by it.
            fMain->close();
            // Read right after close() returns, while the program is still winding down.
            stayedShown = fMain->isVisible();
        });
        GiveUp giveUp;

        QCOMPARE(runProgramOnDrive(root.path(), {"Tavelin"}), 0);

        QVERIFY(!giveUp.fired());
        QVERIFY(checked);
        QVERIFY(stayedShown);
        // Both window globals are cleared by the time RunWindowProgram has returned.
        QVERIFY(!fMain);
        QVERIFY(!fHelp);
    }

    void autorunInTheFirstParameterRunsOnceThenEnds_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("runs");

        // The exact, case-sensitive text /autorun is looked for anywhere inside the first
        // parameter only: 'x/autorunY' and 'now /autorun' match, while '/AutoRun', '/autoru' and a
        // second parameter do not.
        QTest::newRow("first parameter") << QStringList{"/autorun"} << true;
        QTest::newRow("inside other text") << QStringList{"x/autorunY"} << true;
        QTest::newRow("with blanks, as a quoted stretch") << QStringList{"now /autorun"} << true;
        QTest::newRow("first of two") << QStringList{"/autorun", "more"} << true;
        QTest::newRow("no parameter") << QStringList{} << false;
        QTest::newRow("capitals") << QStringList{"/AutoRun"} << false;
        QTest::newRow("all capitals") << QStringList{"/AUTORUN"} << false;
        QTest::newRow("second parameter") << QStringList{"x", "/autorun"} << false;
        QTest::newRow("cut short") << QStringList{"/autoru"} << false;
    }

    // The whole unattended cycle, in the process, over a small tree.
    void autorunInTheFirstParameterRunsOnceThenEnds() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, runs);
        // A run needs a file system that can compress.
        std::string whyNot;
        const auto mount = BtrfsMount::Create("", &whyNot);
        TAVELIN_QSKIP_WITHOUT_MOUNT(mount, whyNot);
        const std::filesystem::path root = mount->path();
        // Two small files under C:\tree, one old and one young; the final log line must count both
        // as checked.
        WriteAgedFile(root / "tree" / "old.txt", 1000, 200);
        WriteAgedFile(root / "tree" / "young.txt", 1000, 1);
        std::vector<std::string> commandLine = {"Tavelin"};
        for (const QString& argument : arguments)
            commandLine.push_back(argument.toStdString());
        // Counted before the run because the recorder keeps what earlier rows started, so exactly
        // one more defrag is expected.
        const int defragStarts = m_programs.count("defrag C: -f");

        // A program that starts no run stays open: look, then close it.
        bool stayedIdle = false;
        // The condition holds only in rows that do not run, so in running rows this action never
        // fires and the run ends the program by itself.
        WhenReady idle([runs] { return !runs && mainWindowActive(); },
                       [&] {
                           stayedIdle = fMain->Core().FFirstActivation &&
                                        !fMain->Core().Run().FAutoRun &&
                                        fMain->Caption() == "Quorvel - Tavelin v1.04";
                           fMain->close();
                       });
        GiveUp giveUp;

        QCOMPARE(runProgramOnDrive(root, commandLine), 0);

        QVERIFY(!giveUp.fired());
        const std::filesystem::path logFile = root / "log" / "Tavelin.log";
        if (!runs) {
            QVERIFY(stayedIdle);
            QVERIFY(!std::filesystem::exists(logFile));
            return;
        }
        const std::vector<std::string> log = ReadLogLines(logFile);
        QCOMPARE(CountLinesStartingWith(log, "Building File List..."), 1);
        QVERIFY(CountLinesStartingWith(log, "(0/1) ") >= 1);
        QVERIFY(CountLinesStartingWith(log, "(1/1) ") >= 1);
        QVERIFY(!log.empty());
        // Files Checked:2 counts old.txt and young.txt.
        QCOMPARE(log.back(), "Done.  Log file saved to Tavelin.log. - Files Checked:2  "
                             "Comp'd:0MB  Decomp'd:0MB   N/A:0MB");
        // QTRY_COMPARE retries because the defrag start may not be recorded yet when
        // RunWindowProgram returns.
        QTRY_COMPARE(m_programs.count("defrag C: -f"), defragStarts + 1);
    }

    void autorunCompressesOnBtrfsAndEnds() {
        std::string whyNot;
        auto mount = BtrfsMount::Create("", &whyNot);
        TAVELIN_QSKIP_WITHOUT_MOUNT(mount, whyNot);
        // Ages of 91 and 89 days sit on either side of the age from which the run compresses: only
        // the older file must end with encoded extents.
        WriteAgedFile(mount->path() / "data" / "old.txt", 300'000, 91);
        WriteAgedFile(mount->path() / "data" / "young.txt", 300'000, 89);
        GiveUp giveUp;

        QCOMPARE(runProgramOnDrive(mount->path(), {"Tavelin", "/autorun"}), 0);

        QVERIFY(!giveUp.fired());
        QVERIFY(HasEncodedExtents(mount->path() / "data" / "old.txt"));
        QVERIFY(!HasEncodedExtents(mount->path() / "data" / "young.txt"));
    }

    // Inputs that fail the checks leave the program open and idle.
    void refusedAutorunShowsTheErrorBoxAndStaysOpen() {
        TempDir root;
        // C: maps to a folder that does not exist, so the autorun's path check fails and shows the
        // box instead of running.
        SetDriveRoot((root.path() / "missing").string());
        BoxCloser closer;
        bool stayedOpen = false;
        WhenReady afterBox([&] { return !closer.boxes().empty(); },
                           [&] {
                               stayedOpen = fMain->isVisible() && fMain->Core().Run().FAutoRun &&
                                            !fMain->Core().FFirstActivation;
                               fMain->close();
                           });
        GiveUp giveUp;

        // A refused autorun still ends with exit code 0 once the window is closed.
        QCOMPARE(RunWindowProgram(CommandLine({"Tavelin", "/autorun"}), "C:\\"), 0);

        QVERIFY(!giveUp.fired());
        QVERIFY(stayedOpen);
        QCOMPARE(closer.boxes().front().text,
                 "Please enter a full local path, with a wild card.  For example, C:\\*");
    }

    void closeBoxDuringARunLetsItFinishThenEnds_data() {
        QTest::addColumn<bool>("unattended");
        QTest::newRow("user's run") << false;
        QTest::newRow("unattended run") << true;
    }

    void closeBoxDuringARunLetsItFinishThenEnds() {
        QFETCH(bool, unattended);
        std::string whyNot;
        auto mount = BtrfsMount::Create("", &whyNot);
        TAVELIN_QSKIP_WITHOUT_MOUNT(mount, whyNot);
        // Three files of 2.5 million bytes keep the pass going long enough for the close to land
        // while it runs.
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            WriteAgedFile(mount->path() / "tree" / name, 2'500'000, 200);

        // Only the hand-started row types the path and clicks Go; the unattended row starts from
        // /autorun.
        WhenReady startByHand([unattended] { return !unattended && mainWindowActive(); },
                              [] {
                                  fMain->findChild<QLineEdit*>("ePath")->setText("C:\\tree\\*");
                                  QTest::mouseClick(fMain->findChild<QPushButton*>("bGo"),
                                                    Qt::LeftButton);
                              });
        bool shownAfterClose = false;
        // A caption starting with '(0/' means a pass is showing its progress, so the close lands
        // in the middle of the run.
        WhenReady closeInPass([] { return fMain && fMain->Caption().rfind("(0/", 0) == 0; },
                              [&] {
                                  fMain->close();
                                  shownAfterClose = fMain->isVisible();
                              });
        GiveUp giveUp;

        QCOMPARE(runProgramOnDrive(mount->path(),
                                   unattended ? std::vector<std::string>{"Tavelin", "/autorun"}
                                              : std::vector<std::string>{"Tavelin"}),
                 0);

        QVERIFY(!giveUp.fired());
        QVERIFY(closeInPass.done());
        QVERIFY(shownAfterClose);
        const std::vector<std::string> log = ReadLogLines(mount->path() / "log" / "Tavelin.log");
        QCOMPARE(CountLinesStartingWith(log, "Building File List..."), 1);
        // No Cancelled line: closing lets the run finish rather than stopping it, and every file
        // still ends compressed.
        QCOMPARE(CountLinesStartingWith(log, "Cancelled..."), 0);
        QVERIFY(!log.empty());
        QVERIFY(log.back().rfind("Done.  Log file saved to Tavelin.log. - Files Checked:", 0) == 0);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            QVERIFY(HasEncodedExtents(mount->path() / "tree" / name));
    }

    // With no display the real program comes up on the offscreen platform.
    void executableWithoutADisplayComesUpOffscreen() {
        // With these removed, Qt has no display and no forced platform, so the program must pick
        // offscreen itself.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(TAVELIN_EXECUTABLE, {});
        QVERIFY(program.waitForStarted());
        const std::string proc = "/proc/" + std::to_string(program.processId());

        // Up means: the offscreen platform loaded, and waiting for events.
        QTRY_VERIFY_WITH_TIMEOUT(
            program.state() != QProcess::Running ||
                (readFile(proc + "/maps").find("libqoffscreen.so") != std::string::npos &&
                 readFile(proc + "/syscall").rfind("7 ", 0) == 0),
            30000);
        QVERIFY2(program.state() == QProcess::Running, program.readAll().constData());
        // The X11 platform plugin must not be loaded as well.
        QVERIFY(readFile(proc + "/maps").find("libqxcb.so") == std::string::npos);
        // terminate() sends SIGTERM, and waitForFinished then waits up to its default 30 seconds.
        program.terminate();
        QVERIFY(program.waitForFinished());
    }
};

TAVELIN_QTEST_MAIN(ProgramTest)
#include "Program-test.moc"
