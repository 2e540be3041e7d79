/*
 * Shows modal message boxes for the program's errors: both entry points go through one helper that
 * builds a box with a single OK button and runs it until the user closes it.
 */
#include "shell/qt/ErrorBoxes.h"

#include "shell/core/EscapedError.h"
#include "shell/qt/QtText.h"

#include <QApplication>
#include <QMessageBox>

namespace tavelin {

namespace {

void showModalBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                  const QString& message) {
    QMessageBox box(icon, caption, message, QMessageBox::Ok, owner);
    // Messages carry paths and system texts; none of them is markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void qt::ShowErrorBox(QWidget* owner, std::string_view message, std::string_view caption) {
    showModalBox(owner, QMessageBox::NoIcon, qt::qText(caption), qt::qText(message));
}

// Escaped errors get the critical icon and the application's name as caption, with the active
// window, which may be none, as owner.
void ShowEscapedError(std::string_view message) {
    showModalBox(QApplication::activeWindow(), QMessageBox::Critical,
                 QApplication::applicationName(), qt::qText(EscapedErrorText(message)));
}

} // namespace tavelin
