#include "shell/core/WindowProgram.h"

#include "shell/core/ProgramStart.h"
#include "shell/core/ProgramWindows.h"
#include "shell/win32/ApplicationWindow.h"
#include "shell/win32/MessagePump.h"
#include "shell/win32/TfHelp.h"
#include "shell/win32/TfMain.h"

#include <optional>
#include <utility>

namespace tavelin {

namespace {

class Win32Program : public ProgramShell {
public:
    Win32Program(CommandLine commandLine, std::string logFolder)
        : m_commandLine(std::move(commandLine)), m_logFolder(std::move(logFolder)) {}

    void SetApplicationTitle(std::string_view title) override { m_application.emplace(title); }

    void CreateMainWindow() override {
        m_windows.CreateMain(std::move(m_commandLine), std::move(m_logFolder));
    }

    void CreateHiddenHelpWindow() override { m_windows.CreateHelp(); }

    void RunMessageLoop() override {
        // The first activation comes while the window is shown, and with
        // "/autorun" the whole run happens inside it.
        m_windows.Main().Show();
        win32::RunMessageLoop();
    }

    void DestroyWindows() override {
        m_windows.Destroy();
        m_application.reset();
    }

private:
    CommandLine m_commandLine;
    std::string m_logFolder;
    std::optional<win32::ApplicationWindow> m_application;
    ProgramWindows<TfMain, TfHelp> m_windows;
};

} // namespace

int RunWindowProgram(CommandLine commandLine, std::string logFolder) {
    Win32Program program(std::move(commandLine), std::move(logFolder));
    return RunInStartUpOrder(program);
}

} // namespace tavelin
