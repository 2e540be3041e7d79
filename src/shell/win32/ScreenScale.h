#pragma once

namespace tavelin::win32 {

// The screen's pixels per inch, read once: the program declares itself
// aware of the system's DPI, so the system never stretches its windows and
// they are laid out at this figure from the start.
int ScreenDpi();

// A length given in pixels at 96 pixels per inch, in pixels of the screen,
// rounded as Windows rounds (MulDiv): unchanged at 96.
int ScaledFrom96(int pixels);

} // namespace tavelin::win32
