#pragma once

#include <QPalette>
#include <QProxyStyle>

namespace tavelin::qt {

// Qt's "Windows" style with the details of the classic look that it draws
// otherwise: a progress bar made of separate segments.
class ClassicStyle : public QProxyStyle {
public:
    ClassicStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QPalette standardPalette() const override;
};

} // namespace tavelin::qt
