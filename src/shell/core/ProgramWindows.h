#pragma once

#include "shell/core/CommandLine.h"
#include "shell/core/MainWindow.h"
#include "shell/core/MainWindowCore.h"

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

} // namespace tavelin
