#include "shell/qt/ToolWindow.h"

#include "shell/core/Placement.h"

#include <QGuiApplication>
#include <QScreen>

namespace tavelin::qt {

namespace {

Qt::WindowFlags toolWindowFlags(ToolWindow::Kind kind) {
    const Qt::WindowFlags type = kind == ToolWindow::Kind::Main ? Qt::Window : Qt::Tool;
    return type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

} // namespace

ToolWindow::ToolWindow(Kind kind, QSize clientSize) : QWidget(nullptr, toolWindowFlags(kind)) {
    setFixedSize(clientSize);
}

void ToolWindow::showEvent(QShowEvent* event) {
    if (!m_placed) {
        // Before the first mapping the frame is not known yet on every
        // platform; the outer size is then the client size.
        move(CentredOnDesktop(frameGeometry().size()));
        m_placed = true;
    }
    QWidget::showEvent(event);
}

QPoint CentredOnDesktop(QSize outerSize) {
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    const ScreenPoint place = tavelin::CentredOnDesktop(
        {desktop.left(), desktop.top(), desktop.width(), desktop.height()}, outerSize.width(),
        outerSize.height());
    return QPoint(place.x, place.y);
}

} // namespace tavelin::qt
