#pragma once

#include "run/RunWindow.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::test {

// The main window as the run sees it, starting with the window's defaults.
// It records what the run does to it, and every call scrambles errno, so a
// run that took its error texts from errno would show the wrong one.
class RecordingWindow : public RunWindow {
public:
    struct ErrorBox {
        std::string message;
        std::string caption;
    };

    RecordingWindow();

    std::string Caption() const override;
    void SetCaption(std::string_view text) override;
    std::string StatusText() const override;
    void SetStatusText(std::string_view text) override;
    std::string PercentText() const override;
    void SetPercentText(std::string_view text) override;
    int Progress() const override;
    void SetProgress(int position) override;
    std::string GoCaption() const override;
    void SetGoCaption(std::string_view text) override;
    void SetControlEnabled(RunControlId control, bool enabled) override;
    std::string PathText() const override;
    std::string DaysText() const override;
    bool DoCompress() const override;
    bool DoDecompress() const override;
    bool DoDefrag() const override;
    void ShowErrorBox(std::string_view message, std::string_view caption) override;
    void PumpMessages() override;
    void Terminate() override;

    bool IsEnabled(RunControlId control) const;
    bool AllControlsEnabled() const;

    // The inputs the run reads.
    std::string path = "C:\\*";
    std::string days = "90";
    bool doCompress = true;
    bool doDecompress = true;
    bool doDefrag = true;

    // What the window shows.
    std::string caption = "Quorvel - Tavelin v1.04";
    std::string status = "Waiting...";
    std::string percent = "Percent of Files Compressed: ?";
    int progress = 0;
    std::string goCaption = "Go";

    // What happened, in order: "caption=...", "status=...", "percent=...",
    // "progress=...", "go=...", "enable <control>", "disable <control>", "pump", "terminate".
    std::vector<std::string> events;
    std::vector<ErrorBox> errorBoxes;
    int pumps = 0;
    int terminations = 0;

    // Runs inside PumpMessages, as a click on the window would: tests click Stop here.
    std::function<void()> onPump;
    // Runs whenever the run sets the caption, with the new caption.
    std::function<void(const std::string&)> onCaption;

private:
    void Record(std::string event);

    std::map<RunControlId, bool> m_enabled;
};

} // namespace tavelin::test
