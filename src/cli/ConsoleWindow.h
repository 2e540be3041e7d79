#pragma once

#include "run/RunContext.h"
#include "run/RunWindow.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tavelin::cli {

// The run's window on a console: it has no controls, and shows the run as
// one progress line (files, bytes, rate and time left), redrawn in place at
// most ten times a second, when it is given a terminal to draw on.
class ConsoleWindow final : public RunWindow {
public:
    // Draws on terminal; none: draws nothing.
    explicit ConsoleWindow(std::FILE* terminal) noexcept : m_terminal(terminal) {}
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    // The run whose counters the line shows, from its listing on.
    void Watch(const RunContext& run) noexcept { m_run = &run; }
    // A listing starts now.
    void StartListing() noexcept { m_passing = false; }
    // The pass over a list of this many files starts now.
    void StartPass(std::int64_t files);
    // Takes the line off the terminal, so the next output starts clean.
    void ClearLine();

    std::string Caption() const override { return m_caption; }
    void SetCaption(std::string_view text) override { m_caption = text; }
    std::string StatusText() const override { return m_status; }
    void SetStatusText(std::string_view text) override { m_status = text; }
    std::string PercentText() const override { return m_percent; }
    void SetPercentText(std::string_view text) override { m_percent = text; }
    int Progress() const override { return m_progress; }
    void SetProgress(int position) override { m_progress = position; }
    std::string GoCaption() const override { return {}; }
    void SetGoCaption(std::string_view) override {}
    void SetControlEnabled(RunControlId, bool) override {}
    std::string PathText() const override { return {}; }
    std::string DaysText() const override { return {}; }
    bool DoCompress() const override { return m_run && m_run->choices.compress; }
    bool DoDecompress() const override { return m_run && m_run->choices.decompress; }
    bool DoDefrag() const override { return false; }
    // The run never asks a question of its console; a message goes to standard error.
    void ShowErrorBox(std::string_view message, std::string_view caption) override;
    // Redraws the progress line when it is due.
    void PumpMessages() override;
    void Terminate() override {}

private:
    using Clock = std::chrono::steady_clock;

    std::string ProgressText() const;
    void Draw(const std::string& text);

    std::FILE* m_terminal;
    const RunContext* m_run = nullptr;
    std::string m_caption;
    std::string m_status;
    std::string m_percent;
    int m_progress = 0;

    bool m_passing = false;
    std::int64_t m_passFiles = 0;
    std::int64_t m_passBytes = 0;
    std::int64_t m_filesBefore = 0;
    std::int64_t m_bytesBefore = 0;
    Clock::time_point m_passStart;
    Clock::time_point m_lastDraw;
    std::size_t m_drawnLength = 0;
};

} // namespace tavelin::cli
