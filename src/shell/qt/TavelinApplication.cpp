#include "shell/qt/TavelinApplication.h"

#include "shell/core/ProgramStart.h"
#include "shell/qt/ClassicLook.h"
#include "shell/qt/ErrorBoxes.h"
#include "shell/qt/Icon.h"
#include "shell/qt/QtText.h"

#include <cstdio>
#include <exception>

namespace tavelin::qt {

namespace {

void dropNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

TavelinApplication::TavelinApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The title, before any window exists. Only the name is set: a display
    // name would be appended to every window caption on X11.
    setApplicationName(qText(kApplicationTitle));
    setDesktopFileName("tavelin");
    // The program ends when asked to, never because a window was closed.
    setQuitOnLastWindowClosed(false);
    ApplyClassicLook();
    setWindowIcon(TavelinIcon());
}

bool TavelinApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowEscapedError(error.what());
        return false;
    }
}

void UseOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void KeepQtNotesOutOfUnattendedRuns(const CommandLine& commandLine) {
    if (commandLine.AsksForAutoRun())
        qInstallMessageHandler(dropNotes);
}

} // namespace tavelin::qt
