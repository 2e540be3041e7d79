#pragma once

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

} // namespace tavelin::qt
