#pragma once

#include "run/RunWindow.h"
#include "shell/core/CommandLine.h"
#include "shell/core/MainWindowCore.h"
#include "shell/win32/ToolWindow.h"

#include <string>

namespace tavelin::win32 {

// The main window in native controls: the controls of the main window's
// table, what the run sees of the screen, and the messages that drive the
// window's core.
class TfMain : public ToolWindow, public RunWindow {
public:
    TfMain(CommandLine commandLine, std::string logFolder);
    ~TfMain() override;

    MainWindowCore& Core() { return m_core; }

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

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnActivate(WPARAM wParam);
    std::string TextOf(std::string_view control) const;
    bool IsChecked(std::string_view control) const;

    std::string m_caption;
    std::string m_status;
    std::string m_percent;
    // The control that had the focus when the window was last left.
    HWND m_focus = nullptr;
    MainWindowCore m_core;
};

} // namespace tavelin::win32
