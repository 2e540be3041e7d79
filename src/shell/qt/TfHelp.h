#pragma once

#include "shell/core/MainWindowCore.h"
#include "shell/qt/ToolWindow.h"

class QPlainTextEdit;
class QPushButton;

namespace tavelin {

// The help window in Qt: the read-only help text and a Close button. Closing
// it only hides it; it keeps its place, scroll position and selection.
class TfHelp : public qt::ToolWindow, public HelpWindow {
public:
    TfHelp();

    void bCloseClick();
    void ShowInFront() override;

private:
    QPlainTextEdit* mHelp;
    QPushButton* bClose;
};

} // namespace tavelin
