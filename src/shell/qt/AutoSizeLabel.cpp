#include "shell/qt/AutoSizeLabel.h"

namespace tavelin::qt {

AutoSizeLabel::AutoSizeLabel(const QString& text, QPoint topLeft, int height, QWidget* parent)
    : QLabel(parent) {
    // Labels show paths and system texts, which are never markup.
    setTextFormat(Qt::PlainText);
    setGeometry(QRect(topLeft, QSize(0, height)));
    setAutoSizedText(text);
}

void AutoSizeLabel::setAutoSizedText(const QString& text) {
    setText(text);
    resize(sizeHint().width(), height());
}

} // namespace tavelin::qt
