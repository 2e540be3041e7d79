#pragma once

#include "shell/core/CommandLine.h"
#include "shell/core/MainWindow.h"
#include "shell/core/MainWindowCore.h"
#include "shell/core/ProgramStart.h"

#include <memory>
#include <string>
#include <utility>

namespace tavelin {

// The program's two windows, reachable through fMain and fHelp while they
// live: the shell's TfMain (MainType) and TfHelp (HelpType).
template <typename MainType, typename HelpType> class ProgramWindows {
public:
    ProgramWindows() = default;
    // Both windows at once, in start-up order: the main window, then the
    // hidden help window.
    ProgramWindows(CommandLine commandLine, std::string logFolder) {
        CreateMain(std::move(commandLine), std::move(logFolder));
        CreateHelp();
    }
    ~ProgramWindows() { Destroy(); }
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    void CreateMain(CommandLine commandLine, std::string logFolder) {
        m_main = std::make_unique<MainType>(std::move(commandLine), std::move(logFolder));
        fMain = m_main.get();
    }
    void CreateHelp() {
        m_help = std::make_unique<HelpType>();
        fHelp = m_help.get();
    }
    // The help window first: the main window is the last to go.
    void Destroy() {
        fHelp = nullptr;
        m_help.reset();
        fMain = nullptr;
        m_main.reset();
    }

    MainType& Main() { return *m_main; }
    HelpType& Help() { return *m_help; }

private:
    std::unique_ptr<MainType> m_main;
    std::unique_ptr<HelpType> m_help;
};

// The part of the program's start that is the same with every widget
// library: the windows are created and destroyed as ProgramWindows. The
// shell adds the application's title and the message loop.
template <typename MainType, typename HelpType>
class ProgramShellWithWindows : public ProgramShell {
public:
    ProgramShellWithWindows(CommandLine commandLine, std::string logFolder)
        : m_commandLine(std::move(commandLine)), m_logFolder(std::move(logFolder)) {}

    void CreateMainWindow() override {
        m_windows.CreateMain(std::move(m_commandLine), std::move(m_logFolder));
    }
    void CreateHiddenHelpWindow() override { m_windows.CreateHelp(); }
    int ExitCode() override { return Main().Core().Run().ExitCode(); }
    void DestroyWindows() override { m_windows.Destroy(); }

protected:
    MainType& Main() { return m_windows.Main(); }

private:
    CommandLine m_commandLine;
    std::string m_logFolder;
    ProgramWindows<MainType, HelpType> m_windows;
};

} // namespace tavelin
