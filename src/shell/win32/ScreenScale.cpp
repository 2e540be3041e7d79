/*
 * Converts lengths and font heights laid out at 96 pixels per inch to the screen's, reading the
 * screen's pixels per inch once and keeping it.
 */
#include "shell/win32/ScreenScale.h"

#include <windows.h>

namespace tavelin::win32 {

namespace {

constexpr int kPointsPerInch = 72;

} // namespace

int ScreenDpi() {
    static const int dpi = [] {
        const HDC screen = GetDC(nullptr);
        const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        // A reading of zero or less falls back to 96, which leaves every scaled value unchanged.
        return pixelsPerInch > 0 ? pixelsPerInch : 96;
    }();
    return dpi;
}

int ScaledFrom96(int pixels) {
    return MulDiv(pixels, ScreenDpi(), 96);
}

int FontHeightFrom96(int pixels) {
    // For example, 11 pixels becomes MulDiv(11, 72, 96) = 8 points, and at 120 dpi MulDiv(8, 120,
    // 72) = 13 pixels.
    const int points = MulDiv(pixels, kPointsPerInch, 96);
    return MulDiv(points, ScreenDpi(), kPointsPerInch);
}

} // namespace tavelin::win32
