#include "shell/Program.h"

#include "platform/posix/StopSignalDescriptor.h"

#include "shell/TfHelp.h"
#include "shell/TfMain.h"

#include <QApplication>
#include <QSocketNotifier>

#include <optional>
#include <utility>

namespace tavelin {

ProgramWindows::ProgramWindows(CommandLine commandLine, std::string logFolder)
    : m_main(std::make_unique<TfMain>(std::move(commandLine), std::move(logFolder))),
      m_help(std::make_unique<TfHelp>()) {
    fMain = m_main.get();
    fHelp = m_help.get();
}

ProgramWindows::~ProgramWindows() {
    fHelp = nullptr;
    fMain = nullptr;
}

int RunProgram(CommandLine commandLine, std::string logFolder) {
    ProgramWindows windows(std::move(commandLine), std::move(logFolder));
    // A request to end the program ends it once a run in progress has
    // stopped; the run itself sees the request as a click on Stop.
    std::optional<QSocketNotifier> stopSignal;
    if (posix::StopSignalDescriptor() >= 0) {
        stopSignal.emplace(posix::StopSignalDescriptor(), QSocketNotifier::Read);
        QObject::connect(&*stopSignal, &QSocketNotifier::activated, &windows.Main(),
                         [&windows, &stopSignal] {
                             stopSignal->setEnabled(false);
                             windows.Main().Terminate();
                         });
    }
    windows.Main().show();
    // Without a window manager (Xvfb) a shown window is not activated by
    // itself, and the first activation is what starts an unattended run.
    windows.Main().activateWindow();
    QApplication::exec();
    return 0;
}

} // namespace tavelin
