/*
 * Helpers for the shell tests: a poller that answers modal message boxes, a one-shot trigger that
 * acts once a condition holds, and file helpers for aged test files and CR LF logs. The poller and
 * the trigger each drive a QTimer member that is connected in the constructor. They act only while
 * some event loop runs, including the nested one of a modal box or a run's pump. They stop when
 * the object is destroyed.
 */
#include "ShellTesting.h"

#include "support/FileAge.h"
#include "support/FileProbe.h"

#include <QAbstractButton>
#include <QApplication>

#include <algorithm>
#include <fstream>

namespace tavelin::test {

namespace {

// The poll interval of BoxCloser in milliseconds.
constexpr int kPollMs = 5;

} // namespace

BoxCloser::BoxCloser() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // Only a message box that is the active modal widget is seen; other modal dialogs are
        // passed over.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box that exists but is not shown yet is left for a later poll.
        if (!box || !box->isVisible())
            return;
        SeenBox seen;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttonCount = static_cast<int>(box->buttons().size());
        if (!box->buttons().isEmpty())
            seen.buttonText = box->buttons().first()->text();
        // The box is recorded before it is closed, while its texts can still be read.
        m_boxes.push_back(seen);
        // The click ends the box's own event loop, so the code that opened it goes on.
        box->button(QMessageBox::Ok)->click();
    });
    m_timer.start(kPollMs);
}

// The condition is checked on each timer tick.
WhenReady::WhenReady(std::function<bool()> condition, std::function<void()> action) {
    QObject::connect(&m_timer, &QTimer::timeout,
                     [this, condition = std::move(condition), action = std::move(action)] {
                         // m_done is set before the action runs, so a tick from an event loop
                         // inside the action cannot run the action a second time.
                         if (m_done || !condition())
                             return;
                         m_done = true;
                         m_timer.stop();
                         action();
                     });
    // A zero interval fires each time the event loop has handled its pending events.
    m_timer.start(0);
}

void WriteAgedFile(const std::filesystem::path& file, std::size_t size, int daysOld) {
    std::filesystem::create_directories(file.parent_path());
    // The age is set only after writing, since writing the file sets its modification time to now.
    WriteFile(file, CompressibleText(size));
    SetAgeInDays(file, daysOld);
}

std::vector<std::string> ReadLogLines(const std::filesystem::path& file) {
    // Binary mode keeps the CR of each CR LF, which is then stripped by hand. If the file cannot
    // be opened, the loop reads nothing and the result is empty.
    std::ifstream log(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        // For example, "Done.\r\n" is read by getline as "Done.\r" and kept as "Done.".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

int CountLinesStartingWith(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with(start);
    }));
}

} // namespace tavelin::test
