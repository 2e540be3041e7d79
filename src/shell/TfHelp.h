#pragma once

#include "shell/ToolWindow.h"

class QPlainTextEdit;
class QPushButton;

namespace tavelin {

// The help window: the read-only help text and a Close button. Closing it
// only hides it; it keeps its place, scroll position and selection.
class TfHelp : public ToolWindow {
public:
    TfHelp();

    void bCloseClick();

private:
    QPlainTextEdit* mHelp;
    QPushButton* bClose;
};

// The program's help window while the program runs.
inline TfHelp* fHelp = nullptr;

} // namespace tavelin
