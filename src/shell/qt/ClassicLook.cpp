#include "shell/qt/ClassicLook.h"

#include "shell/core/ControlTable.h"
#include "shell/qt/ClassicStyle.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>

namespace tavelin::qt {

namespace {

// Debian's fonts-wine package: a free font with Tahoma's metrics. Without
// it, the system's substitute for Tahoma is used (wider on most systems).
constexpr const char* kTahomaFile = "/usr/share/wine/fonts/tahoma.ttf";

} // namespace

void ApplyClassicLook() {
    if (QFile::exists(kTahomaFile))
        QFontDatabase::addApplicationFont(kTahomaFile);
    auto* style = new ClassicStyle;
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
    QApplication::setFont(TahomaFont(kWindowFontPixels));
}

QFont TahomaFont(int pixelHeight) {
    QFont font("Tahoma");
    font.setPixelSize(pixelHeight);
    return font;
}

} // namespace tavelin::qt
