/*
 * Draws the run's progress as one line that is rewritten in place, throttled by PumpMessages. The
 * line shows the listing's totals until StartPass. After that it shows only the current pass,
 * measured against baselines taken at its start, with a rate and the time left once the rate has
 * settled.
 */
#include "cli/ConsoleWindow.h"

#include "cli/Figures.h"
#include "cli/Report.h"

#include <algorithm>

namespace tavelin::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// The time left is guessed only once the rate has had this long to settle.
constexpr double kSettleSeconds = 1.0;

} // namespace

void ConsoleWindow::StartPass(std::int64_t files) {
    m_passing = true;
    m_passFiles = files;
    if (m_run != nullptr) {
        // The listed total starts at 1, so 1 is taken off here to get the bytes.
        m_passBytes = m_run->FTotalListedBytes - 1;
        // The counters add up over all masks, so the pass's own figures are measured from these
        // baselines.
        m_filesBefore = m_run->counters.FilesChecked;
        m_bytesBefore = m_run->counters.CheckedBytes;
    }
    m_passStart = Clock::now();
}

void ConsoleWindow::ShowErrorBox(std::string_view message, std::string_view /*caption*/) {
    ClearLine();
    Report(message);
}

void ConsoleWindow::PumpMessages() {
    if (m_terminal == nullptr || m_run == nullptr)
        return;
    const Clock::time_point now = Clock::now();
    // With the interval at 100 ms, the line is redrawn at most ten times a second, however often
    // the run pumps.
    if (now - m_lastDraw < kRedrawInterval)
        return;
    m_lastDraw = now;
    Draw(ProgressText());
}

std::string ConsoleWindow::ProgressText() const {
    if (!m_passing)
        return "Listing: " + Grouped(m_run->FilesListed) + " files, " +
               ShortBytes(static_cast<std::uint64_t>(m_run->FTotalListedBytes - 1));
    const std::int64_t files = m_run->counters.FilesChecked - m_filesBefore;
    const std::int64_t bytes = m_run->counters.CheckedBytes - m_bytesBefore;
    const double seconds = std::chrono::duration<double>(Clock::now() - m_passStart).count();
    std::string text = Grouped(files) + "/" + Grouped(m_passFiles) + " files, " +
                       ShortBytes(static_cast<std::uint64_t>(bytes)) + "/" +
                       ShortBytes(static_cast<std::uint64_t>(m_passBytes));
    // An example: 50 MB checked in 2 s gives "50.0 MB/s". With 100 MB of the pass still unchecked,
    // that shows "2.0 s left".
    if (seconds >= kSettleSeconds) {
        const double rate = static_cast<double>(bytes) / seconds;
        text += ", " + ShortBytes(static_cast<std::uint64_t>(rate)) + "/s";
        if (rate > 0.0) {
            const double left =
                static_cast<double>(std::max<std::int64_t>(m_passBytes - bytes, 0)) / rate;
            text += ", " + Duration(left) + " left";
        }
    }
    return text;
}

void ConsoleWindow::Draw(const std::string& text) {
    // Spaces wipe what a longer line before left; no terminal escape is needed.
    std::string line = "\r" + text;
    // If the last line drawn was 40 characters and this one is 35, five spaces follow it.
    if (text.size() < m_drawnLength)
        line.append(m_drawnLength - text.size(), ' ');
    m_drawnLength = text.size();
    std::fputs(line.c_str(), m_terminal);
    std::fflush(m_terminal);
}

void ConsoleWindow::ClearLine() {
    if (m_terminal == nullptr || m_drawnLength == 0)
        return;
    // Spaces as wide as the last line overwrite it, and the second carriage return puts the cursor
    // back at the start of the line.
    std::fprintf(m_terminal, "\r%*s\r", static_cast<int>(m_drawnLength), "");
    std::fflush(m_terminal);
    m_drawnLength = 0;
}

} // namespace tavelin::cli
