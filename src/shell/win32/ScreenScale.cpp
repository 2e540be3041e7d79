#include "shell/win32/ScreenScale.h"

#include <windows.h>

namespace tavelin::win32 {

int ScreenDpi() {
    static const int dpi = [] {
        const HDC screen = GetDC(nullptr);
        const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        return pixelsPerInch > 0 ? pixelsPerInch : 96;
    }();
    return dpi;
}

int ScaledFrom96(int pixels) {
    return MulDiv(pixels, ScreenDpi(), 96);
}

} // namespace tavelin::win32
