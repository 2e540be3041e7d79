#pragma once

#include "shell/core/CommandLine.h"
#include "shell/core/MainWindow.h"
#include "shell/win32/ToolWindow.h"

#include <string>
#include <string_view>

namespace tavelin {

// The main window in native controls: the controls of the main window's
// table, and the messages that drive the window's core.
class TfMain : public win32::ToolWindow, public MainWindow {
public:
    TfMain(CommandLine commandLine, std::string logFolder);
    ~TfMain() override;

    int Progress() const override;
    void SetProgress(int position) override;
    void ShowErrorBox(std::string_view message, std::string_view caption) override;
    void PumpMessages() override;
    void Terminate() override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void ShowCaption(std::string_view text) override;
    std::string ControlText(std::string_view control) const override;
    void SetControlText(std::string_view control, std::string_view text) override;
    bool IsControlChecked(std::string_view control) const override;
    void EnableControl(std::string_view control, bool enabled) override;

private:
    LRESULT EndSessionQueried();
};

} // namespace tavelin
