/*
 * Gives the run its view of the main window by passing each call on, by the control's name in the
 * window table, to the shell's pure virtual hooks. The caption is kept in a member as well as
 * shown, so Caption reads it back without asking the widget library.
 */
#include "shell/core/MainWindow.h"

#include "shell/core/ControlTable.h"
#include "shell/core/RunControlNames.h"

#include <utility>

namespace tavelin {

MainWindow::MainWindow(CommandLine commandLine, std::string logFolder)
    : m_caption(kMainWindow.caption), m_core(*this, std::move(commandLine), std::move(logFolder)) {}

std::string MainWindow::Caption() const {
    return m_caption;
}

void MainWindow::SetCaption(std::string_view text) {
    m_caption = text;
    ShowCaption(text);
}

std::string MainWindow::StatusText() const {
    return ControlText("lStatus");
}

void MainWindow::SetStatusText(std::string_view text) {
    SetControlText("lStatus", text);
}

std::string MainWindow::PercentText() const {
    return ControlText("lPercentCompressed");
}

void MainWindow::SetPercentText(std::string_view text) {
    SetControlText("lPercentCompressed", text);
}

std::string MainWindow::GoCaption() const {
    return ControlText("bGo");
}

void MainWindow::SetGoCaption(std::string_view text) {
    SetControlText("bGo", text);
}

void MainWindow::SetControlEnabled(RunControlId control, bool enabled) {
    // RunControlName gives an empty name for an id missing from kRunControlNames.
    EnableControl(RunControlName(control), enabled);
}

std::string MainWindow::PathText() const {
    return ControlText("ePath");
}

std::string MainWindow::DaysText() const {
    return ControlText("eDays");
}

bool MainWindow::DoCompress() const {
    return IsControlChecked("cDoCompress");
}

bool MainWindow::DoDecompress() const {
    return IsControlChecked("cDoDecompress");
}

bool MainWindow::DoDefrag() const {
    return IsControlChecked("cDoDefrag");
}

} // namespace tavelin
