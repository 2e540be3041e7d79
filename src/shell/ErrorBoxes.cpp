/*
 * Shows messages in modal Qt boxes with one OK button, always as plain text.
 */
#include "shell/ErrorBoxes.h"

#include "shell/QtText.h"

#include <QApplication>
#include <QMessageBox>

namespace tavelin {

namespace {

void showModalBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                  const QString& message) {
    // exec returns only once the user has closed the box.
    QMessageBox box(icon, caption, message, QMessageBox::Ok, owner);
    // Messages carry paths and system texts; none of them is markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void ShowErrorBox(QWidget* owner, std::string_view message, std::string_view caption) {
    showModalBox(owner, QMessageBox::NoIcon, qText(caption), qText(message));
}

// Adds a full stop unless the message is empty or ends in a byte at or below '.'. "Error 5"
// becomes "Error 5.", while "Failed." and "Failed!" are kept. A UTF-8 byte above 127 counts as
// above '.' and gets one.
std::string EscapedErrorText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

void ShowEscapedError(std::string_view message) {
    // Owned by the active window, or by no window when none is active.
    showModalBox(QApplication::activeWindow(), QMessageBox::Critical,
                 QApplication::applicationName(), qText(EscapedErrorText(message)));
}

} // namespace tavelin
