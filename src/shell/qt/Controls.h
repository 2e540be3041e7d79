#pragma once

#include "shell/core/ControlTable.h"

#include <QWidget>

namespace tavelin {

// Creates the control in window as its table row describes it, named after
// it, in the window's font unless the row gives its own.


// Creates every control of the table and chains them in its tab order.
void MakeControls(QWidget* window, const WindowSpec& table);

} // namespace tavelin
