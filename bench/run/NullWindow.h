/*
 * Implements every RunWindow call as a no-op or a fixed answer, so a run can be driven with no
 * display at all. State is held only by the path, the days and the Go caption. A bench sets path
 * and days before the run reads them back. The Go caption is stored so that a run which relabels
 * its button reads back what it set.
 */
#pragma once

#include "run/RunWindow.h"

#include <string>

namespace tavelin::bench {

// A window that shows nothing: the benchmarks time the run, not a display.
class NullWindow : public RunWindow {
public:
    std::string path;
    std::string days = "90";

    std::string Caption() const override { return {}; }
    void SetCaption(std::string_view) override {}
    std::string StatusText() const override { return {}; }
    void SetStatusText(std::string_view) override {}
    std::string PercentText() const override { return {}; }
    void SetPercentText(std::string_view) override {}
    int Progress() const override { return 0; }
    void SetProgress(int) override {}
    std::string GoCaption() const override { return m_goCaption; }
    void SetGoCaption(std::string_view text) override { m_goCaption = text; }
    void SetControlEnabled(RunControlId, bool) override {}
    std::string PathText() const override { return path; }
    std::string DaysText() const override { return days; }
    // Compression and decompression are answered as wanted and defragmentation as not, whatever
    // the bench does.
    bool DoCompress() const override { return true; }
    bool DoDecompress() const override { return true; }
    bool DoDefrag() const override { return false; }
    void ShowErrorBox(std::string_view, std::string_view) override {}
    void PumpMessages() override {}
    void Terminate() override {}

private:
    std::string m_goCaption = "Go";
};

} // namespace tavelin::bench
