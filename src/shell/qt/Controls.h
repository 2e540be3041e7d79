#pragma once

#include "shell/core/ControlTable.h"

#include <QWidget>

namespace tavelin::qt {

// Creates every control of the table and chains them in its tab order.
void MakeControls(QWidget* window, const WindowTable& table);

} // namespace tavelin::qt
