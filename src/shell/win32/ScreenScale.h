#pragma once

namespace tavelin::win32 {

// The screen's pixels per inch, read once: the program declares itself
// aware of the system's DPI, so the system never stretches its windows and
// they are laid out at this figure from the start.
int ScreenDpi();

// A length given in pixels at 96 pixels per inch, in pixels of the screen,
// rounded as Windows rounds (MulDiv): unchanged at 96.
int ScaledFrom96(int pixels);

// A font's character height given in pixels at 96 pixels per inch, for the
// same point size on the screen, as Windows sizes fonts: by whole points
// (Tahoma 8 point is 11 pixels at 96, 13 at 120, 16 at 144). Text does not
// grow in proportion to the height, and a font scaled as a length (14 and
// 17 pixels) would be too wide for the places scaled with it.
int FontHeightFrom96(int pixels);

} // namespace tavelin::win32
