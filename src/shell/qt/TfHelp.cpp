/*
 * Builds the help window from its control table, fills the read-only text from the help lines
 * joined by newlines, and wires Close to hide the window.
 */
#include "shell/qt/TfHelp.h"

#include "shell/core/ControlTable.h"
#include "shell/core/HelpText.h"
#include "shell/qt/Controls.h"
#include "shell/qt/GuardedSlot.h"
#include "shell/qt/QtText.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

namespace tavelin {

namespace {

QString helpText() {
    QStringList lines;
    for (std::string_view line : kHelpLines)
        lines << qt::qText(line);
    return lines.join('\n');
}

} // namespace

TfHelp::TfHelp()
    : ToolWindow(Kind::Utility, QSize(kHelpWindow.clientWidth, kHelpWindow.clientHeight)) {
    setObjectName(qt::qText(kHelpWindow.name));
    setWindowTitle(qt::qText(kHelpWindow.caption));
    qt::MakeControls(this, kHelpWindow);
    // The controls are found by the object names MakeControls gave them, so these names must match
    // the table's entries.
    mHelp = findChild<QPlainTextEdit*>("mHelp");
    bClose = findChild<QPushButton*>("bClose");

    mHelp->setPlainText(helpText());
    mHelp->setReadOnly(true);
    // Read-only yet selectable by mouse and keyboard, so the help text can still be copied.
    mHelp->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    mHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mHelp->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mHelp->setWordWrapMode(QTextOption::WordWrap);

    connect(bClose, &QPushButton::clicked, this, qt::Guarded(this, &TfHelp::bCloseClick));
}

void TfHelp::bCloseClick() {
    hide();
}

// raise and activateWindow after show also bring a window that is already shown to the front and
// give it the focus.
void TfHelp::ShowInFront() {
    show();
    raise();
    activateWindow();
}

} // namespace tavelin
