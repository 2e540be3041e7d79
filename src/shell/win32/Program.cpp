/*
 * Adapts the platform-independent program run to Win32. tavelin::RunProgram drives a Win32Program
 * through its ProgramShell calls, which set the application window's title, create the main and
 * hidden help windows, run the message loop and destroy everything. The globals fMain and fHelp
 * point at those windows only while the windows exist.
 */
#include "shell/win32/Program.h"

#include "shell/core/ProgramStart.h"
#include "shell/win32/ApplicationWindow.h"
#include "shell/win32/MessagePump.h"
#include "shell/win32/TfHelp.h"
#include "shell/win32/TfMain.h"

#include <memory>
#include <optional>
#include <utility>

namespace tavelin::win32 {

namespace {

class Win32Program : public ProgramShell {
public:
    Win32Program(CommandLine commandLine, std::string logFolder)
        : m_commandLine(std::move(commandLine)), m_logFolder(std::move(logFolder)) {}

    void SetApplicationTitle(std::string_view title) override { m_application.emplace(title); }

    void CreateMainWindow() override {
        // The command line and log folder are moved into the window, so only the first call gets
        // them.
        m_main = std::make_unique<TfMain>(std::move(m_commandLine), std::move(m_logFolder));
        fMain = m_main.get();
    }

    void CreateHiddenHelpWindow() override {
        m_help = std::make_unique<TfHelp>();
        fHelp = m_help.get();
    }

    // CreateMainWindow must have been called first, or m_main is null here.
    void RunMessageLoop() override {
        // The first activation comes while the window is shown, and with
        // "/autorun" the whole run happens inside it.
        m_main->Show();
        win32::RunMessageLoop();
    }

    // Each global is cleared before its window is destroyed, so nothing reaches a dead window
    // through it. The owned windows go before the application window that owns them.
    void DestroyWindows() override {
        fHelp = nullptr;
        m_help.reset();
        fMain = nullptr;
        m_main.reset();
        m_application.reset();
    }

private:
    CommandLine m_commandLine;
    std::string m_logFolder;
    // Empty until a title is set, so the application window exists only from then, and reset()
    // destroys it last.
    std::optional<ApplicationWindow> m_application;
    std::unique_ptr<TfMain> m_main;
    std::unique_ptr<TfHelp> m_help;
};

} // namespace

int RunProgram(CommandLine commandLine, std::string logFolder) {
    Win32Program program(std::move(commandLine), std::move(logFolder));
    return tavelin::RunProgram(program);
}

} // namespace tavelin::win32
