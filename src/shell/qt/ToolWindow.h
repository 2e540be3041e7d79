#pragma once

#include <QSize>
#include <QWidget>

namespace tavelin::qt {

// A window with a caption bar and a close box only, whose client area has a
// fixed size that the user cannot change. The first time it is shown it is
// centred on the desktop; afterwards it keeps wherever it was put.
class ToolWindow : public QWidget {
public:
    // A main window gets a taskbar button; a utility window stays off the
    // taskbar and above the program's other windows.
    enum class Kind { Main, Utility };

    ToolWindow(Kind kind, QSize clientSize);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_placed = false;
};

// Where a window of outerSize goes to be centred on the desktop: the
// rectangle of all screens together, never above or left of its corner.
QPoint CentredOnDesktop(QSize outerSize);

} // namespace tavelin::qt
