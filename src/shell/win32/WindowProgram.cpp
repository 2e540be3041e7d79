#include "shell/core/WindowProgram.h"

#include "shell/core/ProgramWindows.h"
#include "shell/win32/ApplicationWindow.h"
#include "shell/win32/MessagePump.h"
#include "shell/win32/TfHelp.h"
#include "shell/win32/TfMain.h"

#include <optional>
#include <utility>

namespace tavelin {

namespace {

class Win32Program : public ProgramShellWithWindows<TfMain, TfHelp> {
public:
    using ProgramShellWithWindows::ProgramShellWithWindows;

    void SetApplicationTitle(std::string_view title) override { m_application.emplace(title); }

    void RunMessageLoop() override {
        // The first activation comes while the window is shown, and with
        // "/autorun" the whole run happens inside it.
        Main().Show();
        win32::RunMessageLoop();
    }

    void DestroyWindows() override {
        ProgramShellWithWindows::DestroyWindows();
        m_application.reset();
    }

private:
    std::optional<win32::ApplicationWindow> m_application;
};

} // namespace

int RunWindowProgram(CommandLine commandLine, std::string logFolder) {
    Win32Program program(std::move(commandLine), std::move(logFolder));
    return RunInStartUpOrder(program);
}

} // namespace tavelin
