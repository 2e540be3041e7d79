#pragma once

#include "shell/qt/TavelinApplication.h"
#include "support/BtrfsMount.h"
#include "support/RecordingPrograms.h"
#include "support/TempDir.h"

#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavelin::test {

// What a message box showed before the test closed it.
struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    QString buttonText;
};

// Closes every modal message box as soon as it is up, with its OK button,
// and keeps what each showed. Never lets a box block a test.
class BoxCloser {
public:
    BoxCloser();
    const std::vector<SeenBox>& boxes() const { return m_boxes; }

private:
    QTimer m_timer;
    std::vector<SeenBox> m_boxes;
};

// Calls action once, from the event loop or a run's pump, as soon as
// condition holds; waits for it at most until the object dies.
class WhenReady {
public:
    WhenReady(std::function<bool()> condition, std::function<void()> action);
    bool done() const { return m_done; }

private:
    QTimer m_timer;
    bool m_done = false;
};

// The control of the window with this object name; fails the test if none.
template <typename Control> Control* control(QWidget& window, const char* name) {
    auto* found = window.findChild<Control*>(name);
    if (!found)
        qFatal("No control %s", name);
    return found;
}

// Writes a file of compressible text, last written daysOld days ago.
void WriteAgedFile(const std::filesystem::path& file, std::size_t size, int daysOld);

// The lines of a file without their CR LF; none when there is no file.
std::vector<std::string> ReadLogLines(const std::filesystem::path& file);

// How many of the lines begin with start.
int CountLinesStartingWith(const std::vector<std::string>& lines, const std::string& start);

} // namespace tavelin::test

// Ends the test when mount is null: skipped with the reason, or failed
// where mounts are required (CI).
#define TAVELIN_QSKIP_WITHOUT_MOUNT(mount, whyNot)                                                 \
    do {                                                                                           \
        if (!(mount)) {                                                                            \
            const QByteArray failure =                                                             \
                "Cannot mount btrfs, and CI requires it: " + QByteArray::fromStdString(whyNot);    \
            if (::tavelin::test::MountsAreRequired())                                              \
                QFAIL(failure.constData());                                                        \
            const QByteArray skip = "This test needs a loop-mounted btrfs (root and loop "         \
                                    "devices): " +                                                 \
                                    QByteArray::fromStdString(whyNot);                             \
            QSKIP(skip.constData());                                                               \
        }                                                                                          \
    } while (false)

// A QTest main with the program's own application object, offscreen.
#define TAVELIN_QTEST_MAIN(TestClass)                                                              \
    int main(int argc, char** argv) {                                                              \
        tavelin::qt::TavelinApplication application(argc, argv);                                   \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
