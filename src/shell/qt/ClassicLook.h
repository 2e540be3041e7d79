#pragma once

#include <QFont>

namespace tavelin::qt {

// The classic look: Qt's "Windows" style with the classic colours (button
// face behind every window), and the program's font where the system has it.
void ApplyClassicLook();

// Tahoma of the given character height. The sizes are held in pixels, as the
// windows are laid out in pixels: the text keeps fitting its controls
// whatever density the display reports.
QFont TahomaFont(int pixelHeight);

} // namespace tavelin::qt
