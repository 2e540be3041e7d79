/*
 * Paints determinate horizontal progress bars as separate fixed-width blocks on top of Qt's
 * "Windows" style, and supplies the classic palette. Every other control is drawn by the base
 * style, and so is any bar without a range or laid out vertically.
 */
#include "shell/qt/ClassicStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionProgressBar>
#include <algorithm>

namespace tavelin::qt {

namespace {

// Blocks are 8 pixels wide with 2 pixels between them, so a new block starts every 10 pixels.
constexpr int kSegmentWidth = 8;
constexpr int kSegmentGap = 2;

} // namespace

ClassicStyle::ClassicStyle() : QProxyStyle(QStyleFactory::create("Windows")) {}

void ClassicStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    // A bar whose maximum does not exceed its minimum falls through to the base style, which also
    // keeps the division below away from a zero range.
    const bool determinate = bar && bar->maximum > bar->minimum;
    if (element != CE_ProgressBarContents || !determinate || !(bar->state & State_Horizontal)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The blocks stay one pixel inside the bar's rectangle on every side.
    const QRect inside = bar->rect.adjusted(1, 1, -1, -1);
    // The share is worked out in 64 bits so that the width times the progress cannot overflow for
    // large ranges; for an inner width of 98 and a range of 0 to 100 at 50, 98 * 50 / 100 gives 49
    // filled pixels.
    const qint64 done = qint64(bar->progress) - bar->minimum;
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    const int filledWidth = static_cast<int>(inside.width() * done / range);
    // Whole segments only, as many as the share reached begins.
    for (int left = 0; left < filledWidth; left += kSegmentWidth + kSegmentGap) {
        // With 49 filled pixels, blocks start at 0, 10, 20, 30 and 40; the one at 40 is still 8
        // wide, reaching 48, and only the inner edge can cut a block short.
        const int width = std::min(kSegmentWidth, inside.width() - left);
        painter->fillRect(QRect(inside.left() + left, inside.top(), width, inside.height()),
                          bar->palette.brush(QPalette::Highlight));
    }
}

QPalette ClassicStyle::standardPalette() const {
    const QColor buttonFace(0xd4, 0xd0, 0xc8);
    const QColor shadow(0x80, 0x80, 0x80);
    QPalette palette(Qt::black, buttonFace, Qt::white, QColor(0x40, 0x40, 0x40), shadow, Qt::black,
                     Qt::white, Qt::white, buttonFace);
    palette.setColor(QPalette::Midlight, buttonFace);
    palette.setColor(QPalette::Highlight, QColor(0x0a, 0x24, 0x6a));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe1));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    // Disabled texts take the shadow colour and a disabled edit's base takes the button face, so
    // disabled controls show greyed on the window colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, shadow);
    palette.setColor(QPalette::Disabled, QPalette::Base, buttonFace);
    return palette;
}

} // namespace tavelin::qt
