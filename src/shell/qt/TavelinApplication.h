#pragma once

#include "shell/core/CommandLine.h"

#include <QApplication>

namespace tavelin::qt {

// The application object: the title "Tavelin", the classic look, the icon,
// and the last stop for errors that escape an event handler.
class TavelinApplication : public QApplication {
public:
    TavelinApplication(int& argc, char** argv);

    // Delivers the event; an error escaping the receiver is shown in the
    // error box titled "Tavelin" and the program goes on. The program's own
    // handlers catch their errors earlier (RunEventHandler); this is the
    // last stop for everything else.
    bool notify(QObject* receiver, QEvent* event) override;
};

// Without a display (cron, a systemd timer, a remote shell) Qt's offscreen
// platform stands in, so that an unattended run needs no screen. Call before
// the application object exists; an explicit QT_QPA_PLATFORM is kept.
void UseOffscreenWithoutDisplay();

// In an unattended run standard error is what its scheduler reports, and it
// holds only the run's own failures: Qt's notes and warnings (no
// XDG_RUNTIME_DIR, the offscreen platform's limits) are dropped, its
// critical and fatal messages kept. Call before the application object
// exists, with the command line as the program got it.
void KeepQtNotesOutOfUnattendedRuns(const CommandLine& commandLine);

} // namespace tavelin::qt
