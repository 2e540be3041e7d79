/*
 * Stands in for the run's window. Each setter stores its value and then appends an event string to
 * events, and each getter returns the stored field. The enabled state is kept per control and
 * starts true for every control in kRunControlNames. The onCaption and onPump callbacks run after
 * their events are recorded, so a test can act on the run from inside it.
 */
#include "RecordingWindow.h"

#include "shell/core/RunControlNames.h"

#include <cerrno>

namespace tavelin::test {

RecordingWindow::RecordingWindow() {
    for (const auto& [control, name] : kRunControlNames) {
        m_enabled[control] = true;
    }
}

void RecordingWindow::Record(std::string event) {
    // Set during the run's call, so an errno the run reads after any window call holds this value
    // and not the one from its own last failure.
    errno = EXDEV;
    events.push_back(std::move(event));
}

std::string RecordingWindow::Caption() const {
    errno = EXDEV;
    return caption;
}

void RecordingWindow::SetCaption(std::string_view text) {
    caption = text;
    // Recorded before onCaption runs, so events caused by the callback follow this one.
    Record("caption=" + caption);
    if (onCaption) {
        onCaption(caption);
    }
}

std::string RecordingWindow::StatusText() const {
    errno = EXDEV;
    return status;
}

void RecordingWindow::SetStatusText(std::string_view text) {
    status = text;
    Record("status=" + status);
}

std::string RecordingWindow::PercentText() const {
    errno = EXDEV;
    return percent;
}

void RecordingWindow::SetPercentText(std::string_view text) {
    percent = text;
    Record("percent=" + percent);
}

int RecordingWindow::Progress() const {
    errno = EXDEV;
    return progress;
}

void RecordingWindow::SetProgress(int position) {
    progress = position;
    Record("progress=" + std::to_string(position));
}

std::string RecordingWindow::GoCaption() const {
    errno = EXDEV;
    return goCaption;
}

void RecordingWindow::SetGoCaption(std::string_view text) {
    goCaption = text;
    Record("go=" + goCaption);
}

void RecordingWindow::SetControlEnabled(RunControlId control, bool enabled) {
    m_enabled[control] = enabled;
    Record((enabled ? "enable " : "disable ") + std::string(RunControlName(control)));
}

std::string RecordingWindow::PathText() const {
    errno = EXDEV;
    return path;
}

std::string RecordingWindow::DaysText() const {
    errno = EXDEV;
    return days;
}

bool RecordingWindow::DoCompress() const {
    errno = EXDEV;
    return doCompress;
}

bool RecordingWindow::DoDecompress() const {
    errno = EXDEV;
    return doDecompress;
}

bool RecordingWindow::DoDefrag() const {
    errno = EXDEV;
    return doDefrag;
}

void RecordingWindow::ShowErrorBox(std::string_view message, std::string_view boxCaption) {
    errorBoxes.push_back({std::string(message), std::string(boxCaption)});
    Record("errorbox");
}

void RecordingWindow::PumpMessages() {
    ++pumps;
    Record("pump");
    if (onPump) {
        onPump();
    }
}

void RecordingWindow::Terminate() {
    ++terminations;
    Record("terminate");
}

bool RecordingWindow::IsEnabled(RunControlId control) const {
    // at throws std::out_of_range for a control the constructor did not enter.
    return m_enabled.at(control);
}

bool RecordingWindow::AllControlsEnabled() const {
    // Returns false at the first disabled control, and true when the map is empty.
    for (const auto& [control, enabled] : m_enabled) {
        if (!enabled) {
            return false;
        }
    }
    return true;
}

} // namespace tavelin::test
