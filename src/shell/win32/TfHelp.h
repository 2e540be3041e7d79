#pragma once

#include "shell/core/MainWindowCore.h"
#include "shell/win32/ToolWindow.h"

namespace tavelin {

// The help window in native controls: the read-only help text and a Close
// button. Close and the close box only hide it; it keeps its place, scroll
// position and selection.
class TfHelp : public win32::ToolWindow, public HelpWindow {
public:
    TfHelp();

    void bCloseClick();
    void ShowInFront() override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

} // namespace tavelin
