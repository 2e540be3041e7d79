#pragma once

#include <QLabel>

namespace tavelin::qt {

// A one-line label of fixed height that is always as wide as its text: a
// longer text grows it to the right, and its window cuts it at the edge.
class AutoSizeLabel : public QLabel {
public:
    AutoSizeLabel(const QString& text, QPoint topLeft, int height, QWidget* parent);

    void setAutoSizedText(const QString& text);
};

} // namespace tavelin::qt
