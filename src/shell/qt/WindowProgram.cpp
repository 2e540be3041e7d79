#include "shell/core/WindowProgram.h"

#include "platform/posix/StopSignalDescriptor.h"
#include "shell/core/ProgramWindows.h"
#include "shell/qt/QtText.h"
#include "shell/qt/TfHelp.h"
#include "shell/qt/TfMain.h"

#include <QApplication>
#include <QSocketNotifier>

#include <optional>
#include <utility>

namespace tavelin {

namespace {

class QtProgram : public ProgramShellWithWindows<TfMain, TfHelp> {
public:
    using ProgramShellWithWindows::ProgramShellWithWindows;

    void SetApplicationTitle(std::string_view title) override {
        QCoreApplication::setApplicationName(qt::qText(title));
    }

    void RunMessageLoop() override {
        TfMain& main = Main();
        // A request to end the program ends it once a run in progress has
        // stopped; the run itself sees the request as a click on Stop.
        std::optional<QSocketNotifier> stopSignal;
        if (posix::StopSignalDescriptor() >= 0) {
            stopSignal.emplace(posix::StopSignalDescriptor(), QSocketNotifier::Read);
            QObject::connect(&*stopSignal, &QSocketNotifier::activated, &main,
                             [&main, &stopSignal] {
                                 stopSignal->setEnabled(false);
                                 main.Terminate();
                             });
        }
        main.show();
        // Without a window manager (Xvfb) a shown window is not activated by
        // itself, and the first activation is what starts an unattended run.
        main.activateWindow();
        QApplication::exec();
    }
};

} // namespace

int RunWindowProgram(CommandLine commandLine, std::string logFolder) {
    QtProgram program(std::move(commandLine), std::move(logFolder));
    return RunInStartUpOrder(program);
}

} // namespace tavelin
