#include "shell/core/MainWindowCore.h"

#include <utility>

namespace tavelin {

MainWindowCore::MainWindowCore(RunWindow& window, CommandLine commandLine, std::string logFolder)
    : m_window(window), m_commandLine(std::move(commandLine)), m_run(window, std::move(logFolder)) {
}

void MainWindowCore::FormCreate() {
    FFirstActivation = true;
    m_run.FAutoRun = false;
    m_run.FLog.Clear();
}

void MainWindowCore::FormDestroy() {
    m_run.FLog.Clear();
}

void MainWindowCore::FormActivate() {
    if (!FFirstActivation)
        return;
    if (!m_commandLine.AsksForAutoRun())
        return;
    // Both before the pump: an activation delivered by it, or by the run's
    // own pumps, must not start a second run.
    m_run.FAutoRun = true;
    FFirstActivation = false;
    m_window.PumpMessages();
    bGoClick();
}

void MainWindowCore::bGoClick() {
    m_run.bGoClick();
}

void MainWindowCore::bHelpClick() {
    fHelp->ShowInFront();
}

void MainWindowCore::bViewLogClick() {
    m_run.bViewLogClick();
}

void MainWindowCore::CloseBoxClicked() {
    m_window.Terminate();
}

} // namespace tavelin
